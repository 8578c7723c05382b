#!/usr/bin/env python3
"""Writes the seed corpora in corpus/<target>/ for the fuzz targets.

The seeds are kept in the repository; run this again only to change them (it rewrites the
files it makes and leaves every other file, such as the regression cases of past findings,
alone). The binary seeds follow the input layouts described at the top of each target.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "examples")


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def example(name):
    with open(os.path.join(EXAMPLES, name), "rb") as f:
        return f.read()


def record(address, data, rtype=0, lower=False):
    """One object-file record line with its proper checksum."""
    body = bytes([len(data), address >> 8, address & 0xFF, rtype]) + bytes(data)
    line = ":" + body.hex().upper() + "%02X" % ((256 - sum(body) % 256) % 256)
    return line.lower() if lower else line


END = ":00000001FF"

# --- configuration files ---------------------------------------------------------------------

def ini_seeds():
    write("ini", "mrlxdev.ini", example("MRLXDEV.INI"))
    write("ini", "crlf_ctrl_z.ini",
          "[Port]\r\nCommPort=/dev/ttyUSB0\r\nBaudRate=115200\r\nBitsPerWord=7\r\n"
          "Parity=2\r\nNumberStopBits=1\r\n\x1aApp1TITLE=After\r\n")
    full = "".join("K%d=v%d\n" % (i, i) for i in range(45))
    full += "App1TITLE=Late\n"
    write("ini", "full_table.ini", full)
    write("ini", "long_fields.ini",
          "Editor=" + "e" * 80 + "\n" + "k" * 35 + "=v\n" +
          ";" + "c" * 98 + "App1TITLE=" + "v" * 41 + "\n" +
          "A=" + "a" * 97 + "B=7\n" + "x" * 99 + "\nC=3\n")
    write("ini", "odd_lines.ini",
          "===\n=\nCommPort\nCommPort=\nCommPort= ;none\n==CommPort=tcp:lab:2000\n"
          "Linker=xlnk=fast\nCommPort =COM1\n[Board]=x\nApp2FILE=tone.obj")
    write("ini", "numbers.ini",
          "BaudRate=99999999999999999999999\nBitsPerWord=+8x\nParity=-9223372036854775809\n"
          "NumberStopBits=\v2\nApp1TITLE=\f\nCommPort=COM9\n")
    write("ini", "nul_bytes.ini", "CommPort=\0SIM\n\0Editor=x\nBaudRate=96\x0000\n\0\0\n")
    write("ini", "bom_long_port.ini",
          "\xef\xbb\xbfCommPort=/dev/serial/by-id/" + "p" * 290 + " ; adapter\n"
          "App3FILE=" + "f" * 70 + "\nCommPort=tcp:[::1]:2000;lab\n==CommPort=tcp:[fe80::1\n")


# --- object files --------------------------------------------------------------------------

def obj_seeds():
    for name in ("blink.obj", "echo.obj", "tone.obj"):
        write("object_file", name, example(name))
    good = [record(0x0000, [0x12, 0x34, 0x56, 0x78]), record(0x0010, list(range(16))), END]
    write("object_file", "small.obj", "\n".join(good) + "\n")
    write("object_file", "lower_case_crlf_blanks.obj",
          "\r\n  " + record(0x0100, [0xAB, 0xCD], lower=True) + " \r\n\r\n\t" +
          record(0x0200, [0xEF, 0x01]) + "\r\n" + END.lower() + "\r\nafter the end\n")
    write("object_file", "bad_checksum.obj", record(0, [1, 2])[:-2] + "00\n" + END + "\n")
    write("object_file", "odd_count.obj", record(0, [1, 2, 3]) + "\n" + END + "\n")
    write("object_file", "count_above_limit.obj", record(0, list(range(108))) + "\n" + END + "\n")
    write("object_file", "no_end_record.obj", record(0, [9, 8]) + "\n")
    write("object_file", "cut_short.obj", record(0, [9, 8, 7, 6])[:-5] + "\n" + END + "\n")
    write("object_file", "signed_count.obj", ":+2000000FF\n" + END + "\n")
    write("object_file", "text_after_checksum.obj", record(0, [1, 2]) + "x\n" + END + "\n")
    write("object_file", "not_hex.obj", ":10G00000\n")
    write("object_file", "largest_records.obj",
          "\n".join(record(0x100 * i, [i] * 106) for i in range(4)) + "\n" + END + "\n")
    write("object_file", "empty.obj", "")
    # What stored files hold and always loaded: a byte-order mark, lone CR line ends, blanks,
    # tabs and blank lines, text and a Ctrl-Z after the end record.
    write("object_file", "bom_cr_only.obj", "\xef\xbb\xbf" + record(0, [1, 2]) + "\r" + END + "\r")
    write("object_file", "blank_lines_tabs.obj", "\n\n" + record(0, [1, 2]) + "\t \t\n\n  \n" + END + "\n")
    write("object_file", "text_after_end.obj",
          record(0, [1, 2]) + "\n" + END + " ; the end\nnot a record\x00\xff\n")
    write("object_file", "ctrl_z_after_end.obj", record(0, [1, 2]) + "\n" + END + "\x1a")
    write("object_file", "ctrl_z_after_last_line.obj", record(0, [1, 2]) + "\r\n" + END + "\r\n\x1a")
    # A Ctrl-Z ends the file, and a line may not be longer than any record could make it.
    write("object_file", "ctrl_z_before_end.obj", record(0, [1, 2]) + "\n\x1a" + END + "\n")
    write("object_file", "long_line.obj", " " * 300 + END + "\n")
    # A pass sends at most 1001 records: the largest file that loads, and the smallest refused
    # (before anything is sent).
    write("object_file", "records_1001.obj", (record(0, []) + "\n") * 1000 + END + "\n")
    write("object_file", "records_1002.obj", (record(0, []) + "\n") * 1001 + END + "\n")


# --- console sessions ----------------------------------------------------------------------

(RECEIVE, READ_LINE, TYPE, TYPE_RUN, SELECT, CARET_TO_END, PASTE, PASTE_BYTES, CUT,
 DELETE_SELECTION, DELETE_FORWARD, CLEAR, FIND, REPLACE_NEXT, REPLACE_ALL) = range(15)


def receive(data, op=RECEIVE, length=None):
    """A reception of the bytes, or of them repeated to the length."""
    data = data.encode("latin-1") if isinstance(data, str) else data
    assert len(data) < 256
    return bytes([op]) + struct.pack(">H", len(data) if length is None else length) + bytes([len(data)]) + data


def type_chars(text):
    data = text.encode("latin-1")
    return bytes([TYPE_RUN, len(data)]) + data


def text_arg(text):
    data = text.encode("latin-1")
    return bytes([len(data)]) + data


def select(anchor, caret):
    return bytes([SELECT]) + struct.pack(">HH", anchor, caret)


def console_seeds():
    # Typing at the prompt with the board's echoes; Enter, Backspace and its echo.
    session = receive("\r\nMarlix> ")
    for c in "help":
        session += bytes([TYPE, ord(c)]) + receive(c)
    session += bytes([TYPE, 13]) + receive("\r\nMarlix> ")
    session += bytes([TYPE, ord("x"), TYPE, 8]) + receive("x") + receive("\x08")
    session += type_chars("P1") + receive("P") + receive("1") + receive("scope frame\r\n")
    write("console", "prompt_session.bin", session)

    # A flood of the largest receptions, straight and read from the line, that trims the start.
    line = "line of the board's output\r\n"
    flood = receive(line, length=4000) * 3 + receive(line, READ_LINE, 4999) * 2 + bytes([READ_LINE, 0, 0, 0])
    flood += receive(bytes(range(255)), length=4000)
    write("console", "flood.bin", flood)

    # Edits: selections, cut, paste, Del, find and replace both ways, clear.
    edit = receive("Marlix> load blink\r\nMARLIX ready\r\nmarlix> ")
    edit += select(0, 6) + bytes([CUT]) + bytes([PASTE]) + text_arg("one\ntwo\r\nthree\r")
    edit += bytes([CARET_TO_END, FIND, 0]) + text_arg("marlix") + bytes([FIND, 1]) + text_arg("MARLIX")
    edit += select(0, 0) + bytes([FIND, 2]) + text_arg("marlix")
    edit += bytes([REPLACE_NEXT, 2]) + text_arg("marlix") + text_arg("board")
    edit += bytes([REPLACE_ALL, 0]) + text_arg("\r\n") + text_arg("|")
    edit += select(3, 3) + bytes([DELETE_FORWARD, DELETE_SELECTION, PASTE_BYTES]) + text_arg("\r\n\r\n")
    edit += select(0, 0xFFFF) + bytes([TYPE, ord("z"), CLEAR]) + receive("after clear\r\n")
    write("console", "edits.bin", edit)

    # Line breaks split across receptions, positions inside CR LF, Backspace over a pair.
    pairs = receive("abc\r") + receive("\ndef\r") + receive("\n") + select(4, 4) + select(9, 4)
    pairs += bytes([CARET_TO_END, TYPE, 8, TYPE, 13]) + receive("\r") + receive("\n")
    pairs += select(4, 4) + bytes([DELETE_FORWARD]) + select(1, 1) + receive("\r\n\x00\x7f\x85")
    write("console", "line_breaks.bin", pairs)

    # Typing up to the limit, then a reception on top.
    limit = receive("x", length=4000) * 2 + type_chars("y" * 63) * 4 + bytes([PASTE]) + text_arg("z" * 255)
    limit += receive("w", length=300)
    write("console", "text_limit.bin", limit)

    # The trimming boundary: 8191 bytes, then a reception whose byte is the echo (8192 with it),
    # then one of two bytes that takes the text over 8192 and trims it.
    boundary = receive("x", length=4000) * 2 + type_chars("y" * 63) * 3 + bytes([TYPE, ord("z")] * 2)
    boundary += receive("a") + receive("bc")
    write("console", "trim_boundary.bin", boundary)


# --- the host's bytes at the board ---------------------------------------------------------

TICK = 0x80           # wait one tick
CHAR = 0x40           # wait one character time
TICKS = 0xC0          # wait the number of ticks the next byte gives, plus one
SETTINGS = 0x3F


def chunk(data, wait=0, ticks=0):
    data = data.encode("latin-1") if isinstance(data, str) else data
    out = b""
    while True:
        part, data = data[:62], data[62:]
        out += bytes([wait | len(part)]) + (bytes([ticks]) if wait == TICKS else b"") + part
        wait, ticks = 0, 0
        if not data:
            return out


def wait_ticks(n):
    return chunk(b"", TICKS, n - 1)


def pass_lines(obj_text, letter):
    """The record lines of one pass of a download, as the host re-encodes them."""
    lines = []
    for raw in obj_text.splitlines():
        raw = raw.strip()
        if not raw:
            continue
        body = bytes.fromhex(raw[1:])
        count, address, rtype, data = body[0], body[1] << 8 | body[2], body[3], body[4:-1]
        words = count // 2
        word_address = address // 2
        picked = data[0::2] if letter == "H" else data[1::2]
        out = bytes([words, word_address >> 8, word_address & 0xFF, rtype]) + picked[:words]
        lines.append(":" + out.hex().upper() + "%02X\r\n" % ((256 - sum(out) % 256) % 256))
        if rtype != 0:
            break
    return lines


def download_stream(obj_text):
    stream = bytes([0])
    stream += chunk("R") + wait_ticks(5) + chunk("\r\n") + wait_ticks(1) + chunk("R") + wait_ticks(5)
    for letter in "HL":
        stream += chunk(letter) + wait_ticks(1)
        for line in pass_lines(obj_text, letter):
            stream += chunk(line, TICK)
        stream += wait_ticks(2)
    stream += chunk("G", TICK) + wait_ticks(20)
    return stream


def board_seeds():
    # Handshakes: the oscilloscope started and given a command line, then stopped; the memory
    # test, which returns by itself.
    scope = bytes([0]) + chunk("R") + wait_ticks(5) + chunk("P") + wait_ticks(3) + chunk("1")
    scope += chunk("P" + "0123456789ABCDEF0123", TICK) + wait_ticks(45) + chunk("R", TICK)
    write("board", "handshake_scope.bin", scope)
    memory = bytes([1]) + chunk("R") + wait_ticks(5) + chunk("P") + wait_ticks(3) + chunk("8")
    memory += wait_ticks(10) + chunk("P2xyz", CHAR) + chunk("R")
    write("board", "handshake_memory_test.bin", memory)

    # The spectrum analyzer answering two command lines, the second sent before the first
    # frame is out; the function generator set to each waveform, then the oscilloscope reading
    # the loop input it drives.
    spectrum = bytes([2]) + chunk("R") + wait_ticks(5) + chunk("P") + wait_ticks(3) + chunk("2")
    spectrum += chunk("P" + "0000" + "0001" + "0009" + "0025" + "0001", TICK)
    spectrum += chunk("P" + "0000" + "0001" + "00ff" + "003D" + "0001", CHAR) + wait_ticks(60) + chunk("R")
    write("board", "handshake_spectrum.bin", spectrum)
    generator = bytes([0]) + chunk("R") + wait_ticks(5) + chunk("P") + wait_ticks(3) + chunk("3")
    for waveform in range(5):
        generator += chunk("P" + "4000" + "0100" + "%04X" % waveform + "0000", TICK)
    generator += chunk("R", TICK) + wait_ticks(5) + chunk("P") + wait_ticks(3) + chunk("1")
    generator += chunk("P" + "0000" + "0001" + "0009" + "0006" + "0001", TICK) + wait_ticks(20) + chunk("R")
    write("board", "handshake_generator.bin", generator)

    write("board", "download_blink.bin", download_stream(example("blink.obj").decode()))
    write("board", "download_small.bin",
          download_stream("\n".join([record(0, [1, 2, 3, 4]), record(0x20, [5, 6]), END])))

    # Loads that fail: a bad checksum, a long line, pass L unlike pass H, G before the end.
    bad = bytes([2]) + chunk("H") + chunk(":0100000012ED\r\n", TICK) + chunk(":01" + "0" * 200 + "\r\n")
    bad += chunk(":00000001FF\r\n", TICK) + chunk("L", TICK) + chunk(":0200000000FE\r\n")
    bad += chunk("G", TICK) + chunk("H:0100", TICK) + chunk("G") + wait_ticks(40) + chunk("R")
    write("board", "download_faults.bin", bad)

    # Typing at the monitor at every rate, line ends of each kind, "P" without a program, and
    # a burst that fills the transmit queue.
    typing = bytes([3]) + chunk("hello\r\n", CHAR) + chunk("\n\r\r\n", CHAR) + chunk("P9P", CHAR)
    typing += chunk(b"", SETTINGS) + bytes([4]) + chunk("slow line\r", TICK)
    typing += chunk(b"", SETTINGS) + bytes([0x80, 0x00, 0x00, 8, 0, 0])   # a rate of 0, refused
    typing += chunk(b"", SETTINGS) + bytes([0x81, 0xE1, 0x00, 8, 0, 0])   # 57600 8N1
    typing += chunk("\r" * 62) * 40 + wait_ticks(3) + chunk("R")
    write("board", "monitor_typing.bin", typing)


# --- frames at the instruments ------------------------------------------------------------

POLL, POLL_IDLE, TAKE, CLEAR_FRAME = range(4)


def poll(data, op=POLL, length=None):
    """A tick on which the bytes arrive (or them repeated to the length)."""
    return receive(data, op, length)


def polls(data):
    """Bytes arriving over as many ticks as reads of 255 bytes take."""
    data = data.encode("latin-1") if isinstance(data, str) else data
    return b"".join(poll(data[i:i + 255]) for i in range(0, len(data), 255))


def scope_frame(phase=0):
    import math
    values = [int(12000 * math.sin(2 * math.pi * (i + phase) / 128)) & 0xFFFF for i in range(512)]
    return "".join("%04X" % v for v in values) + "Q"


def spectrum_frame(peak_bin):
    parts = []
    for k in range(256):
        re = int(30000 / (1 + abs(k - peak_bin))) - 200
        im = int(-9000 / (1 + abs(k - peak_bin)))
        parts += [re & 0xFFFF, im & 0xFFFF]
    return "".join("%04X" % v for v in parts) + "Q"


def frame_seeds():
    # The oscilloscope started: its digit, then frames over several ticks, each drawn on the
    # tick after its "Q".
    scope = bytes([0]) + poll("1") + polls(scope_frame()) + bytes([POLL_IDLE])
    scope += polls(scope_frame(32)) + bytes([POLL_IDLE, POLL_IDLE])
    write("frames", "scope_frames.bin", scope)

    # The spectrum analyzer's digit with a frame in the same read, a frame in lower case, and one
    # read that holds the end of a frame and the start of the next.
    spectrum = bytes([0x1B]) + poll("R\r\nMarlix> P2" + scope_frame()[:200]) + polls(scope_frame()[200:].lower())
    spectrum += bytes([POLL_IDLE]) + polls(scope_frame()[:1000]) + polls(scope_frame()[1000:] + scope_frame()[:300])
    spectrum += bytes([POLL_IDLE]) + polls(scope_frame()[300:]) + bytes([POLL_IDLE])
    write("frames", "spectrum_frames.bin", spectrum)

    # Spectra: a peak that moves between two frames, shown on the logarithmic scale with
    # Max Hold, then a frame of the extreme parts.
    peak = bytes([0x19]) + poll("2") + polls(spectrum_frame(40)) + bytes([POLL_IDLE])
    peak += polls(spectrum_frame(90)) + bytes([POLL_IDLE]) + polls("8000" * 512 + "Q") + bytes([POLL_IDLE])
    write("frames", "spectrum_peak.bin", peak)

    # What a board can get wrong: a short frame, a frame with no "Q" that runs over 2099
    # characters in reads of 4000, garbage and NUL bytes, a new command line in the middle.
    faults = bytes([0x24]) + poll("xx1") + poll("12G4zz-7FFF8000Q") + bytes([POLL_IDLE])
    faults += poll("0123456789abcdef", length=4000) + poll("FFFF", length=4000) + bytes([POLL_IDLE])
    faults += poll("00\x0012Q") + poll("ABCD", length=800) + bytes([CLEAR_FRAME]) + poll("ABCD", length=2048)
    faults += poll("Q") + bytes([POLL_IDLE]) + poll("QQQQ") + bytes([POLL_IDLE, POLL_IDLE])
    write("frames", "faulty_frames.bin", faults)

    # The state machine on its own, without reads: no start digit for a while, then a frame.
    take = bytes([6]) + receive("no digit here", TAKE) + receive("21", TAKE)
    take += receive("0001", TAKE, length=2048) + receive("Q", TAKE) + bytes([POLL_IDLE, POLL_IDLE])
    write("frames", "take_only.bin", take)

if __name__ == "__main__":
    ini_seeds()
    obj_seeds()
    console_seeds()
    board_seeds()
    frame_seeds()
