#include "download.h"

#include <cstring>
#include <string>

#include "board_link.h"
#include "comm.h"
#include "object_file.h"

namespace marlix {

std::array<char, 120> RecordLine{};

namespace {

size_t RecordLength() { return strnlen(RecordLine.data(), RecordLine.size() - 1); }

void StartRecordLine() {
  RecordLine[0] = ':';
  RecordLine[1] = '\0';
}

// Appends within the buffer; a checked record always fits, and nothing ever writes past it.
void AppendText(const char* text) {
  size_t length = RecordLength();
  for (; *text && length + 1 < RecordLine.size(); ++text) RecordLine[length++] = *text;
  RecordLine[length] = '\0';
}

std::string ReadAll(std::FILE* file) {
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  return text;
}

void ShowFormatError(WindowHandle owner, const char* text) {
  Desktop().MessageBox(owner, text, "File Error", kMbIconExclamation);
}

// Sends one pass of the records; false when the record limit or the user stopped it.
bool SendPass(WindowHandle owner, const ObjFile& obj, char pass, int16_t id, DownloadProgress* progress) {
  const char passCommand[2] = {pass, '\0'};
  WriteComm(id, passCommand);
  WaitTicks(1);
  if (progress) progress->Pass(pass);

  int32_t recordCount = 0;
  for (const ObjRecord& record : obj.records) {
    if (recordCount > 1000) {
      ShowFormatError(owner, pass == 'H' ? "Error #1 in .OBJ format" : "Error #3 in .OBJ format");
      return false;
    }
    ++recordCount;

    const uint16_t words = record.count / 2;
    const uint16_t wordAddress = record.address / 2;
    StartRecordLine();
    AppendHexByte(words);
    uint16_t sum = words;
    AppendHexByte(wordAddress >> 8);
    AppendHexByte(wordAddress & 0xFF);
    sum = static_cast<uint16_t>(sum + (wordAddress >> 8) + (wordAddress & 0xFF));
    sum = static_cast<uint16_t>(sum + record.type);
    AppendHexByte(record.type);
    for (uint16_t w = 0; w < words; ++w) {
      const uint8_t byte = record.data[2u * w + (pass == 'H' ? 0u : 1u)];
      AppendHexByte(byte);
      sum = static_cast<uint16_t>(sum + byte);
    }
    AppendHexByte(static_cast<uint16_t>(256 - (sum % 256)));
    AppendText("\r\n");
    WriteComm(id, std::string_view(RecordLine.data(), RecordLength()));
    WaitTicks(1);

    if (progress) {
      progress->Sent(recordCount);
      if (progress->Cancelled()) {
        Desktop().ShowStatus("Download cancelled", 5000);
        return false;
      }
    }
    if (record.type != 0) return true;
  }
  // A checked file always ends with its end record; the limit above catches the rest.
  return true;
}

}  // namespace

void AppendHexByte(uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const char text[3] = {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF], '\0'};
  AppendText(text);
}

int16_t DownloadObjectFile(WindowHandle owner, std::FILE* file, int16_t id, DownloadProgress* progress) {
  // Read and check everything first, so that a malformed file never leaves the board half
  // loaded with records sent out of step.
  const ObjFile obj = ParseObjectFile(ReadAll(file));
  if (!obj.error.empty()) {
    ShowFormatError(owner, obj.error.c_str());
    return -1;
  }

  RxBuffer[0] = 0;
  WriteComm(id, "R");
  WaitTicks(5);
  WriteComm(id, "\r\n");
  WaitTicks(1);
  DrainComm();
  if (RxBuffer[0] == 0) {
    Desktop().MessageBox(owner, "Marlix not responding.\n\rCheck serial connection.", "Communications Error",
                         kMbIconExclamation);
    return -1;
  }

  Desktop().WaitCursor(true);
  if (progress) progress->Begin(static_cast<int>(obj.records.size()));
  int16_t result = -1;
  WriteComm(id, "R");
  WaitTicks(5);
  if (SendPass(owner, obj, 'H', id, progress)) {
    std::rewind(file);
    WaitTicks(2);
    if (SendPass(owner, obj, 'L', id, progress)) {
      DrainComm();
      DrainComm();
      WriteComm(id, "G");
      result = 0;
    }
  }
  if (progress) progress->End();
  Desktop().WaitCursor(false);
  return result;
}

}  // namespace marlix
