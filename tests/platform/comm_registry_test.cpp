// Devices registered by name from above the platform layer: OpenComm hands exactly that name
// to its opener and passes the opener's device or error on.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "comm.h"
#include "comm_devices.h"
#include "named_case.h"
#include "scripted_device.h"

namespace marlix {
namespace {

int refusingCalls = 0;

std::unique_ptr<CommDevice> OpenRefusing(int* error, std::string*) {
  ++refusingCalls;
  *error = kCommInUse;
  return nullptr;
}

std::unique_ptr<CommDevice> OpenScripted(int*, std::string*) { return std::make_unique<test::ScriptedDevice>(); }

struct NameCase : test::NamedCase {
  const char* opened;
  int16_t result;  // what OpenComm answers
  int calls;       // how often the registered opener ran
};

class RegisteredName : public ::testing::TestWithParam<NameCase> {};

TEST_P(RegisteredName, OnlyTheExactNameReachesItsOpener) {
  TCommDevices devices;
  devices.RegisterCommDevice("REFUSER", OpenRefusing);
  refusingCalls = 0;
  EXPECT_EQ(devices.OpenComm(GetParam().opened, 4096, 4096), GetParam().result);
  EXPECT_EQ(refusingCalls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Names, RegisteredName,
    ::testing::Values(NameCase{"Exact", "REFUSER", kCommInUse, 1},
                      NameCase{"OtherCase", "refuser", kCommCannotOpen, 0},
                      NameCase{"Longer", "REFUSER2", kCommCannotOpen, 0},
                      NameCase{"Prefix", "REFUSE", kCommCannotOpen, 0}),
    test::CaseName());

TEST(RegisteredDevice, OpensBehindAnIdAndRegisteringAgainReplacesTheOpener) {
  TCommDevices devices;
  devices.RegisterCommDevice("SCRIPTED", OpenRefusing);
  devices.RegisterCommDevice("SCRIPTED", OpenScripted);
  const int16_t id = devices.OpenComm("SCRIPTED", 4096, 4096);
  ASSERT_GE(id, 0);
  const uint8_t byte = 'R';
  EXPECT_EQ(devices.WriteComm(id, std::span(&byte, 1)), 1);
  EXPECT_EQ(devices.CloseComm(id), 0);
}

// Two owners' tables side by side: the same ids, and nothing else in common.
TEST(DeviceTables, SideBySideShareNeitherDevicesNorOpeners) {
  TCommDevices first, second;
  first.RegisterCommDevice("SCRIPTED", OpenScripted);
  EXPECT_EQ(second.OpenComm("SCRIPTED", 4096, 4096), kCommCannotOpen) << "an opener registered on another table";
  auto own = std::make_unique<test::ScriptedDevice>();
  test::ScriptedDevice& secondDevice = *own;
  const int16_t a = first.OpenComm("SCRIPTED", 4096, 4096);
  const int16_t b = second.AttachCommDevice(std::move(own));
  ASSERT_GE(a, 0);
  ASSERT_EQ(b, a) << "each table numbers its own devices";
  EXPECT_EQ(first.WriteComm(a, "R"), 1);
  EXPECT_TRUE(secondDevice.writes.empty());
  EXPECT_EQ(first.CloseComm(a), 0);
  EXPECT_EQ(second.WriteComm(b, "P"), 1) << "closing one table's device left the other's open";
  EXPECT_EQ(secondDevice.Written(), "P");
}

}  // namespace
}  // namespace marlix
