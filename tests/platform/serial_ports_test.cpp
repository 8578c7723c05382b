// The list of ports to choose from, taken from a directory laid out like /dev whose ttys are
// links to real pseudo-terminals.

#include "serial_ports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pseudo_terminal.h"
#include "scratch_dir.h"

namespace marlix {
namespace {

namespace fs = std::filesystem;

// Checks which ports TSerialPortLister offers, in what order and under what label, and that
// UartAnswers finds no UART where there is none. Each test fills a scratch directory with symlinks
// that stand for tty nodes and by-id names, then compares List() with the expected entries. The
// nodes lead to real pseudo-terminals, so they are character devices that can be opened. Tests
// change the tree between calls on one lister to see what it reads anew and what it remembers.
class SerialPortList : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dev.Path().empty());
    fs::create_directories(dev / "serial/by-id");
    for (const test::PseudoTerminal& pty : ptys) ASSERT_TRUE(pty.Ok());
  }
  // A tty node of the tree: a link to one of the pseudo-terminals.
  void Node(const std::string& name, int pty) { fs::create_symlink(ptys[pty].SlavePath(), dev / name); }
  // The target is stored as given and resolved from serial/by-id, so "../../ttyUSB2" means ttyUSB2
  // at the top of the tree. It may dangle.
  void ById(const std::string& name, const std::string& target) {
    fs::create_symlink(target, dev / "serial/by-id" / name);
  }
  std::string At(const std::string& name) const { return (dev / name).string(); }
  // A plain tty is listed with its path in both fields, unlike a by-id entry, whose second field
  // shows the link and its target.
  TSerialPort Tty(const std::string& name) const { return {At(name), At(name)}; }

  test::ScratchDir dev;
  // Three are enough: tests let several nodes lead to the same one.
  test::PseudoTerminal ptys[3];
};

TEST_F(SerialPortList, ByIdLinksComeFirstWithTheirTargetsThenTheTtysInTheOrderOfTheirNumbers) {
  Node("ttyUSB0", 0);
  Node("ttyUSB10", 1);
  Node("ttyUSB2", 2);
  Node("ttyACM0", 1);
  Node("ttyS0", 0);  // a pseudo-terminal names no UART: a phantom
  ById("usb-Prolific_PL2303-if00-port0", "../../ttyUSB2");
  ById("usb-FTDI_FT232R_A1B2-if00-port0", "../../ttyUSB0");
  ById("usb-Gone_Adapter_X9", "../../ttyUSB5");  // its adapter was unplugged
  // A regular file with a fitting name must be left out, as it is no device.
  std::ofstream(dev / "ttyUSB7") << "not a device\n";
  Node("ttyUSB", 0);       // no number: not a port name
  Node("ttyUSBserial", 0);

  TSerialPortLister lister(dev.Path().string());
  // By-id names are sorted as text, so FTDI precedes Prolific although it was made later. Ttys go
  // by number: 0, 2, 10, where text order would put 10 before 2.
  const std::vector<TSerialPort> expected{
      {At("serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0"), "usb-FTDI_FT232R_A1B2-if00-port0 -> ttyUSB0"},
      {At("serial/by-id/usb-Prolific_PL2303-if00-port0"), "usb-Prolific_PL2303-if00-port0 -> ttyUSB2"},
      Tty("ttyUSB0"),
      Tty("ttyUSB2"),
      Tty("ttyUSB10"),
      Tty("ttyACM0"),
  };
  EXPECT_EQ(lister.List(), expected);
}

TEST_F(SerialPortList, AnAdapterPluggedInAppearsAndOneUnpluggedGoes) {
  // One lister serves all three calls, so each List() has to look at the directory again.
  TSerialPortLister lister(dev.Path().string());
  EXPECT_TRUE(lister.List().empty());
  Node("ttyUSB0", 0);
  ById("usb-FTDI_FT232R_A1B2", "../../ttyUSB0");
  EXPECT_EQ(lister.List(), (std::vector<TSerialPort>{
                               {At("serial/by-id/usb-FTDI_FT232R_A1B2"), "usb-FTDI_FT232R_A1B2 -> ttyUSB0"},
                               Tty("ttyUSB0")}));
  fs::remove(dev / "ttyUSB0");
  EXPECT_TRUE(lister.List().empty()) << "the by-id link left behind leads nowhere";
}

TEST_F(SerialPortList, AnOnBoardUartIsAskedOnceAndListedOnlyWhenItAnswers) {
  Node("ttyS0", 0);
  Node("ttyS1", 1);
  Node("ttyS12", 2);
  Node("ttyACM3", 0);
  std::vector<std::string> asked;
  // Takes the place of the real probe: it records each path asked about and lets every one but
  // ttyS1 answer.
  TSerialPortLister lister(dev.Path().string(), [&](const std::string& path) {
    asked.push_back(path);
    return path != At("ttyS1");
  });
  const std::vector<TSerialPort> expected{Tty("ttyACM3"), Tty("ttyS0"), Tty("ttyS12")};
  // ttyACM3 is listed without being asked about; only the ttyS nodes go through the probe.
  EXPECT_EQ(lister.List(), expected);
  EXPECT_EQ(lister.List(), expected);
  EXPECT_EQ(asked, (std::vector<std::string>{At("ttyS0"), At("ttyS1"), At("ttyS12")})) << "each asked once";

  // A node made anew for another device is asked again.
  fs::remove(dev / "ttyS1");
  // ttyS1 now leads to another pseudo-terminal. Only it is asked about again, so the count goes
  // from 3 to 4.
  fs::create_symlink(ptys[2].SlavePath(), dev / "ttyS1");
  lister.List();
  EXPECT_EQ(asked.size(), 4u);
}

TEST(UartProbe, NoUartBehindAPseudoTerminalAFileOrAMissingPath) {
  test::ScratchDir dir;
  test::PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  std::ofstream(dir / "file") << "x";
  EXPECT_FALSE(UartAnswers(pty.SlavePath()));
  EXPECT_FALSE(UartAnswers((dir / "file").string()));
  EXPECT_FALSE(UartAnswers((dir / "missing").string()));
  EXPECT_FALSE(pty.SlaveOpen()) << "the probe let go of what it opened";
}

}  // namespace
}  // namespace marlix
