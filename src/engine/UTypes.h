// Types shared by the check, the probe and the run.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// An ordered list of texts, kept in insertion order.
using TStringList = std::vector<std::string>;

// The log sink: receives one report line at a time.
using TLogEvent = std::function<void(std::string_view)>;

// Which game the installation holds: the base game or one of its two add-ons.
enum class TGameEdition { geUnknown, geBase, geAddon1, geAddon2 };

}  // namespace tarnwick
