#pragma once
// Which port the board's line is to be opened on and how: the configuration's CommPort,
// BaudRate, BitsPerWord, Parity, NumberStopBits and FlowControl, read once into numbers, and
// what the command line and the Port dialog choose instead.

#include <string>
#include <string_view>

#include "comm.h"

namespace marlix {

class TIniTable;

/** A port and the settings to open it with. */
struct TPortRequest {
  std::string CommPort;    // the device's name, as configured (COM1, /dev/ttyUSB0, SIM, tcp:HOST:PORT)
  TLineSettings Settings;  // the settings asked for
  // The two that follow are empty unless the configuration gave cause, so a request made in
  // code names only the port and the settings.
  std::string Refused{};   // why the settings cannot be asked of any device as written
                           // ("BaudRate=-9600 is negative"), or empty
  std::string Notices{};   // what the configuration could not hold, told after the status text
};

/** The leading decimal number of a configuration value (blanks skipped, optional sign), 0 when
    there is none; saturates instead of overflowing. */
long ConfigNumber(const char* text);

/**
 * The request that the configuration's CommPort, BaudRate, BitsPerWord, Parity, NumberStopBits
 * and FlowControl make ("BadValue" for a port the table does not hold). Each number is the
 * leading decimal number of its value, 0 for a key that is missing; BitsPerWord, Parity and
 * NumberStopBits keep their low 8 bits. The baud rate is the whole number, since today's rates
 * (115200, 921600) do not fit the 16 bits older drivers had: a missing or zero value asks for 0,
 * which the device refuses, and a negative one or one beyond 32 bits is Refused here.
 * FlowControl is none, rtscts or xonxoff in any case; a missing one is none, and any other value
 * is none too, named in Notices (FlowControlNotice) so that the user sees it was not used.
 */
TPortRequest PortRequestOf(const TIniTable& table);

/** The configuration's word for a flow control: "none", "rtscts", "xonxoff". */
const char* FlowControlKey(TFlowControl flow);

/** Reads a flow control as the configuration and the command line write it (none, rtscts,
    xonxoff, in any case) into *flow; false, *flow unchanged, for any other text. */
bool FlowControlOf(std::string_view text, TFlowControl* flow);

/** What Notices says of a FlowControl value that is not one of the three:
    "FlowControl=VALUE is not none, rtscts or xonxoff; no flow control is used". */
std::string FlowControlNotice(const std::string& value);

/** Sets the request's baud rate from a decimal text, as PortRequestOf reads BaudRate. */
void SetBaudRate(TPortRequest& request, const std::string& text);

/**
 * Empty when name can be a configuration's CommPort as it is, read back unchanged; otherwise
 * why not: the name is empty, holds a blank, a tab, ';', '[' (but for the '[' of
 * tcp:[ADDRESS]:PORT) or a line end, or is longer than TIniTable::kMaxPortValue characters.
 */
std::string PortNameRefusal(const std::string& name);

/** Empty when the settings are ones a port can be set to and the configuration can keep;
    otherwise why not ("9 data bits cannot be set (5 to 8 can)"). */
std::string SettingsRefusal(const TLineSettings& settings);

}  // namespace marlix
