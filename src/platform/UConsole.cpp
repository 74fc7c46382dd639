#include "platform/UConsole.h"

#include <system_error>
#include <utility>

#include "platform/UUtf8.h"

namespace tarnwick {

std::string EscapeControlCharacters(std::string_view text) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  const auto escapeByte = [&out](unsigned char byte) {
    switch (byte) {
      case '\t':
        out += "\\t";
        return;
      case '\n':
        out += "\\n";
        return;
      case '\r':
        out += "\\r";
        return;
      case 0x1B:
        out += "\\e";
        return;
      default:
        out += "\\x";
        out += Hex[byte >> 4];
        out += Hex[byte & 0xF];
    }
  };
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F) {
        escapeByte(byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++at;
      continue;
    }
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8At(text, at, codePoint);
    if (length == 0) {
      // A stray byte: kept, unless a terminal could read it as a C1 control.
      if (byte <= 0x9F) {
        escapeByte(byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++at;
      continue;
    }
    if (codePoint <= 0x9F) {
      for (std::size_t i = 0; i < length; ++i) {
        escapeByte(static_cast<unsigned char>(text[at + i]));
      }
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

bool WriteAndFlush(std::FILE* file, std::string_view text) {
  // fwrite may not be given the null data of an empty view.
  return (text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size()) &&
         std::fflush(file) == 0;
}

TPacedWriter::TPacedWriter(TSink sink, TPacing pacing) : FSink(std::move(sink)), FPacing(pacing) {
  if (FPacing != TPacing::pcPaced) {
    return;
  }
  try {
    FThread = std::thread([this] { RunPacing(); });
  } catch (const std::system_error&) {
    FPacing = TPacing::pcAtOnce;
  }
}

TPacedWriter::~TPacedWriter() {
  Finish();  // nothing is left to tell of a failure here
}

bool TPacedWriter::Write(std::string_view text) {
  if (text.size() >= PieceSize) {
    return WriteOutPending(text);  // a whole document: not copied first
  }
  bool now = false;
  bool wake = false;
  {
    const std::lock_guard lock(FMutex);
    if (FFailed) {
      return false;
    }
    FPending.append(text);
    now = FPacing == TPacing::pcAtOnce || FPending.size() >= PieceSize;
    wake = FWaiting;
  }
  if (now) {
    return WriteOutPending();
  }
  if (wake) {
    FWake.notify_one();
  }
  return true;
}

bool TPacedWriter::Flush() {
  return WriteOutPending();
}

bool TPacedWriter::Finish() {
  if (FThread.joinable()) {
    {
      const std::lock_guard lock(FMutex);
      FStopping = true;
    }
    FWake.notify_one();
    FThread.join();
  }
  return WriteOutPending();
}

void TPacedWriter::RunPacing() {
  std::unique_lock lock(FMutex);
  for (;;) {
    FWaiting = true;
    FWake.wait(lock, [this] { return FStopping || !FPending.empty(); });
    FWaiting = false;
    if (FStopping) {
      return;  // Finish writes the rest
    }
    lock.unlock();
    WriteOutPending();
    lock.lock();
    // What comes meanwhile waits for the next piece; only the end cuts the pause short.
    FWake.wait_for(lock, Pace, [this] { return FStopping; });
  }
}

bool TPacedWriter::WriteOutPending(std::string_view after) {
  const std::lock_guard sinkLock(FSinkMutex);
  std::string piece;
  {
    const std::lock_guard lock(FMutex);
    if (FFailed) {
      return false;
    }
    piece.swap(FPending);
  }
  bool written = true;
  try {
    for (const std::string_view text : {std::string_view(piece), after}) {
      written = written && (text.empty() || FSink(text));
    }
  } catch (...) {  // on the pacing thread nothing could take it: it is a failed write
    written = false;
  }
  if (!written) {
    const std::lock_guard lock(FMutex);
    FFailed = true;
  }
  return written;
}

}  // namespace tarnwick
