#include "platform/USystemError.h"

#include <locale.h>

#include <cstring>

namespace tarnwick {

namespace {

// The locale strerror_l speaks in: the environment's messages, its text converted to UTF-8
// (the report's encoding) whatever the environment's character set. Made once, never changed.
class TMessageLocale {
 public:
  TMessageLocale() {
    locale_t messages = newlocale(LC_MESSAGES_MASK, "", nullptr);
    if (messages == nullptr) {  // the locale named is not installed: English
      return;
    }
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", messages);
    FLocale = utf8 != nullptr ? utf8 : messages;
  }
  TMessageLocale(const TMessageLocale&) = delete;
  TMessageLocale& operator=(const TMessageLocale&) = delete;
  ~TMessageLocale() {
    if (FLocale != nullptr) {
      freelocale(FLocale);
    }
  }
  locale_t Get() const { return FLocale; }

 private:
  locale_t FLocale = nullptr;
};

}  // namespace

std::string SystemErrorText(unsigned long error) {
  static const TMessageLocale Messages;
  const int code = static_cast<int>(error);
  const char* text = Messages.Get() != nullptr ? strerror_l(code, Messages.Get()) : nullptr;
  std::string shown = text != nullptr ? text : std::strerror(code);
  if (shown.empty()) {
    return "error " + std::to_string(error);
  }
  return shown;
}

}  // namespace tarnwick
