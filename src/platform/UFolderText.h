// Folder text as players give it to a window's folder edit: copied with Explorer's "Copy as
// path" (in double quotes), from a forum post or a chat (spaces around it), or several lines
// of which the first is meant. Only the text: what a file or shortcut named by it stands for
// is each window's business, and typed text is never touched.
//
// On Linux a name may begin or end with a space or a quote, so the disk decides: the blanks
// and quotes stay only where the path on disk needs them. Windows names cannot end with a
// space and hold no quotes, so there they always go.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// `text` up to its first line break (CR or LF).
std::string_view FirstLine(std::string_view text);

// `text` without the spaces and tabs around it.
std::string_view TrimBlanks(std::string_view text);

// The path a player means by pasting `text` (UTF-8): its first line, without the spaces and
// tabs around it and then without one pair of double quotes around it. When that names
// nothing on disk, the first of these that does: the line with its quotes, with its blanks at
// the start, with those at the end, as it stands (a name that begins or ends with them; blanks go
// or stay a whole run at a time).
std::string PastedPathText(std::string_view text);

}  // namespace tarnwick
