/*
 * Tests the HID link code (CHidCmd's m_hid and HidIsDevicePresent) against SimHidBus, which serves
 * the platform calls and records each one. Each test adds simulated devices, drives the link, then
 * checks the results and the recorded call sequences. TearDown requires that no handle is left
 * open, that no misuse was noted and that no protocol violation occurred. report is a well-formed
 * command report, rebuilt for each test and used wherever a write is needed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hid_commands.h"
#include "hid_io.h"
#include "sim_hid_bus.h"
#include "update_state.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class HidIOTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Shared update state is reset so that no test depends on the ones run before it.
        ResetUpdateStateForTest();
        HidBuildCommandReport(report, CMD_TEST, 0x12345678, 1);
    }
    void TearDown() override
    {
        EXPECT_EQ(bus.OpenHandles(), 0u) << "a handle or event was left open";
        EXPECT_THAT(bus.Misuse(), IsEmpty());
        EXPECT_THAT(bus.ProtocolViolations(), IsEmpty());
    }

    SimDeviceConfig Device(std::uint16_t vendor, std::uint16_t product)
    {
        SimDeviceConfig config;
        config.vendorId = vendor;
        config.productId = product;
        return config;
    }

    // The unit's ids, with one of its answers spoilt.
    SimDeviceConfig UnitThat(bool SimDeviceConfig::*fault)
    {
        // These are the ids the probe accepts as the unit (device 7 in the probe test), so only
        // the injected fault can make this device fail.
        SimDeviceConfig config = Device(0x0483, 0x5780);
        config.*fault = true;
        return config;
    }

    // Only the calls that touch devices, in order.
    std::vector<std::string> DeviceCalls()
    {
        std::vector<std::string> words;
        // Keeps device opens, attribute reads, cancels, set destruction and closes of non-event
        // handles. Event traffic and waits are left out, so the sequences compare device handling
        // only.
        for (const SimCallRecord& r : bus.Calls())
            if (r.call == SimCall::CreateFile || r.call == SimCall::GetAttributes ||
                r.call == SimCall::CancelIo || r.call == SimCall::DestroyInterfaceSet ||
                (r.call == SimCall::CloseHandle && r.kind != SimHandleKind::Event))
                words.push_back(SimDescribe(r));
        return words;
    }

    SimHidBus bus;
    HidReport report;
};

TEST_F(HidIOTest, NothingPresentOpensNothing)
{
    bus.AddDevice(Device(0x845e, 0x0001));
    {
        CHidCmd cmd;
        EXPECT_EQ(cmd.m_hid.OpenDevice(0x5780), 0);
        EXPECT_EQ(cmd.m_hid.m_hRead, INVALID_HANDLE_VALUE);
        EXPECT_EQ(cmd.m_hid.m_hWrite, INVALID_HANDLE_VALUE);
    }
    for (int index = 1; index <= 3; ++index)
        EXPECT_EQ(HidIsDevicePresent(index), 0) << index;
    // The non-matching device is still opened for query (access 0); a read or write open would
    // mean it was taken for the unit.
    for (const SimCallRecord& r : bus.Calls(SimCall::CreateFile))
        EXPECT_EQ(r.access, 0u) << "only query opens when nothing matches";

    // A listing that cannot be made is an empty one.
    bus.AddDevice(Device(0x0483, 0x5780));
    // While listing fails, the probe reports absence rather than an error, even with the unit
    // plugged in.
    bus.FailInterfaceListing(true);
    EXPECT_EQ(HidIsDevicePresent(1), 0);
    bus.FailInterfaceListing(false);
    EXPECT_EQ(HidIsDevicePresent(1), 1);
}

TEST_F(HidIOTest, ProbeSkipsEveryInterfaceThatIsNotTheUnitAndTheFirstMatchWins)
{
    bus.AddDevice(Device(0x0483, 0x1280));  // 1: right vendor, product right in its low byte only
    bus.AddDevice(Device(0x1234, 0x5780));  // 2: right product, wrong vendor
    bus.AddDevice(UnitThat(&SimDeviceConfig::refuseQueryOpen));   // 3
    bus.AddDevice(UnitThat(&SimDeviceConfig::refuseAttributes));  // 4
    bus.AddDevice(UnitThat(&SimDeviceConfig::noDetailSize));      // 5
    bus.AddDevice(UnitThat(&SimDeviceConfig::refuseDetail));      // 6
    bus.AddDevice(Device(0x0483, 0x5780));  // 7: the unit
    bus.AddDevice(Device(0x0483, 0x5780));  // 8: a second unit, never touched

    {
        CHidCmd cmd;
        bus.ClearCalls();
        ASSERT_EQ(cmd.m_hid.OpenDevice(0x5780), 1);
        EXPECT_NE(cmd.m_hid.m_hRead, INVALID_HANDLE_VALUE);
        EXPECT_NE(cmd.m_hid.m_hWrite, INVALID_HANDLE_VALUE);
        // The refused query open on device 3 has no close. Devices 5 and 6 fail in the detail
        // step, before any open, so they leave no CreateFile at all. Read and write are opened
        // only after the query handle of device 7 is closed. The set is destroyed at once, and
        // device 8 never appears.
        EXPECT_THAT(DeviceCalls(),
                    ElementsAre("CreateFile#1:query", "GetAttributes#1", "CloseHandle:query",
                                "CreateFile#2:query", "GetAttributes#2", "CloseHandle:query",
                                "CreateFile#3:refused",
                                "CreateFile#4:query", "GetAttributes#4", "CloseHandle:query",
                                "CreateFile#7:query", "GetAttributes#7", "CloseHandle:query",
                                "CreateFile#7:read", "CreateFile#7:write", "DestroyInterfaceSet"));
        cmd.m_hid.CloseDevice();
    }
    // A single listing serves the whole probe, failed candidates included.
    EXPECT_EQ(bus.CallCount(SimCall::GetClassDevs), 1u);
}

TEST_F(HidIOTest, ProductIdZeroIsComparedLikeAnyOther)
{
    bus.AddDevice(Device(0x0483, 0x5780));
    // 0x5700 is zero in its low byte only, and the 0/0 device has the wrong vendor, so neither is
    // a match.
    bus.AddDevice(Device(0x0483, 0x5700));  // zero in its low byte only
    bus.AddDevice(Device(0x0000, 0x0000));
    // Index 0 is expected to look for product 0.
    EXPECT_EQ(HidIsDevicePresent(0), 0);
    const int zero = bus.AddDevice(Device(0x0483, 0x0000));
    EXPECT_EQ(HidIsDevicePresent(0), 1);
    for (const SimCallRecord& r : bus.Calls(SimCall::CreateFile))
        EXPECT_TRUE(r.access == 0 || r.device == zero) << "opened device " << r.device;
}

TEST_F(HidIOTest, DeviceOpensAreSynchronousAndShared)
{
    bus.AddDevice(Device(0x0483, 0x5780));
    EXPECT_EQ(HidIsDevicePresent(1), 1);
    const std::vector<SimCallRecord> opens = bus.Calls(SimCall::CreateFile);
    // The three opens are query, read and write, in that order.
    ASSERT_EQ(opens.size(), 3u);
    const DWORD access[] = {0, GENERIC_READ, GENERIC_WRITE};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(opens[i].access, access[i]);
        EXPECT_EQ(opens[i].share, DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE));
        EXPECT_EQ(opens[i].disposition, DWORD(OPEN_EXISTING));
        EXPECT_EQ(opens[i].flags, DWORD(FILE_ATTRIBUTE_NORMAL)) << "no FILE_FLAG_OVERLAPPED";
    }
    EXPECT_EQ(bus.CallCount(SimCall::WriteFile), 0u) << "the probe writes nothing";
    EXPECT_THAT(bus.Calls(SimCall::GetClassDevs).at(0).flags, 0x12u);
}

TEST_F(HidIOTest, PresenceProbeFollowsTheProductIdTable)
{
    // Expected per index: 2 finds 0x03B4 and 3 finds 0x005A. Index 1 rejects a device whose
    // product shares only the low byte of 0x5780.
    bus.AddDevice(Device(0x0483, 0x1280));  // 0x5780 in its low byte only
    bus.AddDevice(Device(0x0483, 0x03B4));
    EXPECT_EQ(HidIsDevicePresent(1), 0);
    EXPECT_EQ(HidIsDevicePresent(2), 1);
    EXPECT_EQ(HidIsDevicePresent(3), 0);
    bus.AddDevice(Device(0x0483, 0x005A));
    EXPECT_EQ(HidIsDevicePresent(3), 1);

    bus.ClearCalls();
    // Indices outside the table must return before any platform call.
    EXPECT_EQ(HidIsDevicePresent(-1), 0);
    EXPECT_EQ(HidIsDevicePresent(4), 0);
    EXPECT_THAT(bus.Calls(), IsEmpty()) << "an index outside the table reads nothing";
}

TEST_F(HidIOTest, OpenAfterAFailedOpenStartsCleanOnTheSameObject)
{
    bus.AddDevice(Device(0x0483, 0x5780));
    CHidCmd cmd;
    // Here the first open finds no device. The second, on the same object, must succeed and leave
    // nothing open after CloseDevice.
    EXPECT_EQ(cmd.m_hid.OpenDevice(g_productIds[0]), 0);
    EXPECT_EQ(cmd.m_hid.OpenDevice(g_productIds[1]), 1);
    cmd.m_hid.CloseDevice();
    EXPECT_EQ(bus.OpenHandles(SimHandleKind::ReadHandle) + bus.OpenHandles(SimHandleKind::WriteHandle), 0u);
    EXPECT_EQ(bus.OpenHandles(SimHandleKind::InterfaceSet), 0u);
}

TEST_F(HidIOTest, UnitThatRefusesWritingIsFoundButEveryWriteFails)
{
    // A refused write open does not fail OpenDevice; m_hWrite simply stays invalid.
    bus.AddDevice(UnitThat(&SimDeviceConfig::refuseWriteOpen));
    {
        CHidCmd cmd;
        ASSERT_EQ(cmd.m_hid.OpenDevice(0x5780), 1);
        EXPECT_EQ(cmd.m_hid.m_hWrite, INVALID_HANDLE_VALUE);
        DWORD count = 123;
        // The count is reset from 123 to 0 even though the write never reaches the bus as a device
        // write.
        EXPECT_EQ(cmd.m_hid.WriteReport(report, &count), 0);
        EXPECT_EQ(count, 0u);
        // The calls are cleared inside the scope, so the trace shows only what destruction does.
        bus.ClearCalls();
    }
    // Only the read handle is cancelled and closed.
    EXPECT_THAT(DeviceCalls(), ElementsAre("CancelIo:read", "CloseHandle:read"));
}

TEST_F(HidIOTest, CompletedWriteMovesTheWholeReportAndClearsItsEvent)
{
    bus.AddDevice(Device(0x0483, 0x5780));
    CHidCmd cmd;
    ASSERT_EQ(cmd.m_hid.OpenDevice(0x5780), 1);
    bus.ClearCalls();

    DWORD count = 0;
    EXPECT_EQ(cmd.m_hid.WriteReport(report, &count), 1);
    // 65 bytes is the only report size the bus accepts.
    EXPECT_EQ(count, 65u);
    EXPECT_FALSE(bus.IsSignalled(cmd.m_hid.m_hWriteEvent));
    EXPECT_THAT(bus.DebugLines(), ElementsAre(L"write ok\r\n"));
    // This sequence pins the write path: write, wait on both events, reset the write event, trace
    // line, then fetch the count.
    EXPECT_THAT(SimDescribe(bus.Calls()),
                ElementsAre("WriteFile", "Wait", "ResetEvent", "DebugString", "GetOverlappedResult"));

    const SimCallRecord write = bus.Calls(SimCall::WriteFile).at(0);
    EXPECT_EQ(write.handle, cmd.m_hid.m_hWrite);
    EXPECT_EQ(write.length, 65u);
    // The link passes no count pointer to WriteFile; the count comes from GetOverlappedResult.
    EXPECT_FALSE(write.countPointer);
    const SimCallRecord wait = bus.Calls(SimCall::Wait).at(0);
    // Two handles are waited on, abort first, so an abort signalled together with completion wins
    // as index 0.
    EXPECT_EQ(wait.length, 2u);
    EXPECT_EQ(wait.handle, cmd.m_hid.m_hAbortEvent);
    EXPECT_EQ(wait.second, cmd.m_hid.m_hWriteEvent);
    EXPECT_EQ(wait.timeout, 100u);
    EXPECT_EQ(bus.Calls(SimCall::ResetEvent).at(0).handle, cmd.m_hid.m_hWriteEvent);
    EXPECT_EQ(bus.Calls(SimCall::GetOverlappedResult).at(0).flags, 1u) << "waits for the result";

    // Without a count pointer the result is the same.
    EXPECT_EQ(cmd.m_hid.WriteReport(report, nullptr), 1);
    // Recording was on, so the raw bytes of both writes are kept; the second must equal the report
    // byte for byte.
    EXPECT_EQ(bus.RawReports(1).size(), 2u);
    EXPECT_EQ(std::memcmp(bus.RawReports(1)[1].data(), report, 65), 0);

    // A short transfer is still a completed write; its count is handed back.
    bus.FailWrite(1, SimWriteFault::ShortCount, 10);
    EXPECT_EQ(cmd.m_hid.WriteReport(report, &count), 1);
    EXPECT_EQ(count, 10u);
    cmd.m_hid.CloseDevice();
}

TEST_F(HidIOTest, FailedWritesGiveZeroAndCountZero)
{
    bus.AddDevice(Device(0x0483, 0x5780));
    CHidCmd cmd;
    ASSERT_EQ(cmd.m_hid.OpenDevice(0x5780), 1);
    DWORD count = 99;

    // Refused: no wait, nothing reset.
    bus.ClearCalls();
    // Refuse makes WriteFile itself fail, so the trace holds nothing after it.
    bus.FailWrite(1, SimWriteFault::Refuse);
    EXPECT_EQ(cmd.m_hid.WriteReport(report, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_THAT(SimDescribe(bus.Calls()), ElementsAre("WriteFile"));
    bus.FailWrite(1, SimWriteFault::Refuse);
    EXPECT_EQ(cmd.m_hid.WriteReport(report, nullptr), 0);

    // Time-out: nothing reset, no trace.
    bus.ClearCalls();
    // NoSignal leaves the write event clear, and the simulated wait times out at once.
    bus.FailWrite(1, SimWriteFault::NoSignal);
    count = 99;
    EXPECT_EQ(cmd.m_hid.WriteReport(report, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_THAT(SimDescribe(bus.Calls()), ElementsAre("WriteFile", "Wait"));
    EXPECT_EQ(bus.Calls(SimCall::Wait).at(0).result, DWORD(WAIT_TIMEOUT));

    // Abort together with completion: the abort wins and is cleared; the
    // write event keeps its state.
    bus.ClearCalls();
    // Abort signals the write event and the event created right after it on the same thread, which
    // is m_hAbortEvent given the creation order checked below.
    bus.FailWrite(1, SimWriteFault::Abort);
    count = 99;
    EXPECT_EQ(cmd.m_hid.WriteReport(report, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(bus.IsSignalled(cmd.m_hid.m_hAbortEvent));
    EXPECT_TRUE(bus.IsSignalled(cmd.m_hid.m_hWriteEvent));
    EXPECT_EQ(bus.Calls(SimCall::ResetEvent).at(0).handle, cmd.m_hid.m_hAbortEvent);
    EXPECT_THAT(bus.DebugLines(), IsEmpty());

    // An abort signalled from outside fails the next write that is taken.
    bus.SignalEvent(cmd.m_hid.m_hAbortEvent);
    EXPECT_EQ(cmd.m_hid.WriteReport(report, nullptr), 0);
    EXPECT_FALSE(bus.IsSignalled(cmd.m_hid.m_hAbortEvent));
    // With the abort cleared by the previous failure, the next write goes through in full.
    EXPECT_EQ(cmd.m_hid.WriteReport(report, &count), 1);
    EXPECT_EQ(count, 65u);

    // Unplugged: the write is refused.
    bus.Unplug(1);
    EXPECT_EQ(cmd.m_hid.WriteReport(report, &count), 0);
    EXPECT_EQ(count, 0u);
    cmd.m_hid.CloseDevice();
}

TEST_F(HidIOTest, CloseCancelsBothBeforeClosingEitherAndDestructionClosesEventsLast)
{
    bus.AddDevice(Device(0x0483, 0x5780));
    HANDLE read = nullptr, write = nullptr, readEvent = nullptr, writeEvent = nullptr,
           abortEvent = nullptr;
    {
        CHidCmd cmd;
        readEvent = cmd.m_hid.m_hReadEvent;
        writeEvent = cmd.m_hid.m_hWriteEvent;
        abortEvent = cmd.m_hid.m_hAbortEvent;
        const std::vector<SimCallRecord> created = bus.Calls(SimCall::CreateEvent);
        // All three events are made at construction, before any open, in read, write, abort order.
        ASSERT_EQ(created.size(), 3u);
        EXPECT_EQ(created[0].handle, readEvent);
        EXPECT_EQ(created[1].handle, writeEvent);
        EXPECT_EQ(created[2].handle, abortEvent);
        for (const SimCallRecord& r : created)
            EXPECT_EQ(r.flags, 1u) << "manual reset, not signalled";

        ASSERT_EQ(cmd.m_hid.OpenDevice(0x5780), 1);
        read = cmd.m_hid.m_hRead;
        write = cmd.m_hid.m_hWrite;
        bus.ClearCalls();
        cmd.m_hid.CloseDevice();
        EXPECT_EQ(cmd.m_hid.m_hRead, INVALID_HANDLE_VALUE);
        EXPECT_EQ(cmd.m_hid.m_hWrite, INVALID_HANDLE_VALUE);
        // The second CloseDevice must make no platform calls; the expected trace of seven calls
        // leaves no room for any.
        cmd.m_hid.CloseDevice();
        // The events belong to the object, not to the open device, so they survive CloseDevice.
        EXPECT_EQ(bus.OpenHandles(SimHandleKind::Event), 3u);
    }
    const std::vector<SimCallRecord> calls = bus.Calls();
    ASSERT_EQ(calls.size(), 7u);
    const SimCall kinds[] = {SimCall::CancelIo, SimCall::CancelIo, SimCall::CloseHandle,
                             SimCall::CloseHandle, SimCall::CloseHandle, SimCall::CloseHandle,
                             SimCall::CloseHandle};
    // Both handles are cancelled, then both are closed. Destruction then closes the write event,
    // the read event and the abort event, in that order.
    const HANDLE handles[] = {read, write, read, write, writeEvent, readEvent, abortEvent};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(calls[i].call, kinds[i]) << i;
        EXPECT_EQ(calls[i].handle, handles[i]) << i;
    }
}

TEST_F(HidIOTest, ObjectThatNeverFoundADeviceOnlyClosesItsEvents)
{
    {
        CHidCmd cmd;
        EXPECT_EQ(cmd.m_hid.OpenDevice(0x5780), 0);
        bus.ClearCalls();
    }
    // An object that never opened a device has nothing to cancel, so only its three events are
    // closed.
    EXPECT_THAT(SimDescribe(bus.Calls()),
                ElementsAre("CloseHandle:event", "CloseHandle:event", "CloseHandle:event"));
}

TEST_F(HidIOTest, PathThatDoesNotFitIsSkippedNotCut)
{
    // Cut to 259 characters, the long path would name the second device.
    SimDeviceConfig fits = Device(0x0483, 0x1111);
    // The prefix has 8 characters, so the path is 259 characters long.
    fits.path = L"\\\\?\\hid#" + std::wstring(259 - 8, L'a');
    ASSERT_EQ(fits.path.size(), 259u);
    SimDeviceConfig tooLong = Device(0x0483, 0x5780);
    // At 260 characters this device is skipped whole; the probe goes on to device 2.
    // EnumInterfaces#0 is the call past the end of the set.
    tooLong.path = fits.path + L"b";
    bus.AddDevice(tooLong);
    bus.AddDevice(fits);

    EXPECT_EQ(HidIsDevicePresent(1), 0);
    std::vector<std::string> words;
    for (const SimCallRecord& r : bus.Calls())
        if (r.call == SimCall::EnumInterfaces || r.call == SimCall::CreateFile)
            words.push_back(SimDescribe(r));
    EXPECT_THAT(words, ElementsAre("EnumInterfaces#1", "EnumInterfaces#2", "CreateFile#2:query",
                                   "EnumInterfaces#0"));

    // 259 characters fit exactly.
    fits.productId = 0x5780;
    // The new config carries its own path, so device 2 keeps its 259-character path and now has
    // the product.
    bus.ReconfigureDevice(2, fits);
    EXPECT_EQ(HidIsDevicePresent(1), 1);
}

} // namespace
