#include "paste_feed.h"


namespace marlix {

std::string PasteBytes(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n' || c == u'\u2028' || c == u'\u2029') {
      out.push_back('\r');
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (c == u'\t' || (c >= 0x20 && c != 0x7F && c <= 0xFF)) {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string WithLineEnds(std::string_view pasted, std::string_view lineEnd) {
  if (lineEnd == "\r") return std::string(pasted);
  std::string out;
  out.reserve(pasted.size() + pasted.size() / 8);
  for (const char c : pasted) {
    if (c == '\r') out.append(lineEnd);
    else out.push_back(c);
  }
  return out;
}

}  // namespace marlix
