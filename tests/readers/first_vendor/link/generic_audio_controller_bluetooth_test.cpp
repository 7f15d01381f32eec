// The hub's Bluetooth side: stuffed frames, Bluetooth LE fragments and the
// receive analyses that make whole frames of notification payloads, and
// the classic transport's paced chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "readers/first_vendor/link/generic_audio_controller.h"
#include "tests/readers/first_vendor/link/hub_recorder.h"
#include "tests/readers/first_vendor/link/link_test_support.h"
#include "tests/support/orin_test.h"

namespace {

using link_test::Bytes;
using link_test::cat;
using link_test::HubRecorder;
using link_test::hx;
using CB = GA_GenericAudioControllerDelegate::Callback;
using Hub = GA_GenericAudioController;

class HubBluetoothTest : public OrinTest {
 protected:
  void SetUp() override {
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
    hub = Hub::sharedController();
    hub->setDelegate(recorder);
  }

  // Payloads as the Bluetooth LE transport hands them over.
  void receive(const std::vector<Bytes>& payloads) {
    for (const Bytes& p : payloads) hub->onBTv4DataReceived(p);
    env.runUntilIdle();
  }

  // A C05 frame (legacy PIN pad): command, flag, length, payload, CRC.
  static Bytes c05(std::uint8_t cmd, const Bytes& payload) {
    Bytes frame = {cmd, 0x00, static_cast<std::uint8_t>(payload.size() >> 8), static_cast<std::uint8_t>(payload.size())};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return link_test::withCrc8(frame);
  }

  std::shared_ptr<Hub> hub;
  std::shared_ptr<HubRecorder> recorder = std::make_shared<HubRecorder>(std::set<CB>{CB::onDataReceived, CB::onBTv2DeviceConnected});
};

TEST_F(HubBluetoothTest, ByteStuffingAndTheEndOfAStuffedFrame) {
  EXPECT_EQ(Hub::byteStuffing(hx("01 AA 02")), hx("AA 01 CC AA 02 BB"));
  EXPECT_EQ(Hub::byteStuffing({}), hx("AA BB"));
  EXPECT_EQ(Hub::byteStuffing(hx("BB CC")), hx("AA CC BB CC CC BB"));

  hub->setClientCode(7);
  receive({hx("AA 01 CC BB")});
  EXPECT_TRUE(recorder->take().empty()) << "an escaped BB does not end the frame";
  EXPECT_EQ(hub->tempReceivedBTData(), hx("AA 01 CC BB"));
  hub->cleartempReceivedBTData();
  receive({hx("AA 01 CC CC BB")});
  EXPECT_EQ(recorder->take(), std::vector<std::string>{"event 13"}) << "an escaped CC before BB ends it";
  EXPECT_TRUE(hub->tempReceivedBTData().empty());

  receive({hx("01 02"), hx("AA 01")});
  EXPECT_EQ(hub->tempReceivedBTData(), hx("AA 01")) << "nothing before an opening AA is kept";
}

TEST_F(HubBluetoothTest, StuffedFramesOfOneOrSeveralPayloadsAreValidatedWhole) {
  hub->setClientCode(7);
  const Bytes first = c05(0x10, hx("90 BB"));
  const Bytes second = c05(0x11, hx("0B BA A0"));
  const Bytes a = Hub::byteStuffing(first);
  const Bytes b = Hub::byteStuffing(second);
  // Two frames in one payload; the second holds B BA A in its hex text
  // across byte boundaries, which is no frame boundary.
  receive({cat({a, b})});
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"data 10 90BB", "data 11 0BBAA0"}));

  // A frame in three payloads, cut inside the escape.
  const std::size_t escape = 7;  // AA 10 00 00 02 90 CC | BB ...
  ASSERT_EQ(a[escape - 1], 0xCC);
  receive({Bytes(a.begin(), a.begin() + 4), Bytes(a.begin() + 4, a.begin() + escape),
           Bytes(a.begin() + escape, a.end())});
  EXPECT_EQ(recorder->take(), std::vector<std::string>{"data 10 90BB"});
}

TEST_F(HubBluetoothTest, AnIncompleteFrameIsLookedAtAgainUntilItIsWhole) {
  hub->setClientCode(7);
  const Bytes a = Hub::byteStuffing(c05(0x10, hx("01 02 03")));
  receive({Bytes(a.begin(), a.end() - 1)});
  env.advance(0.5);
  EXPECT_TRUE(recorder->take().empty());
  receive({Bytes(a.end() - 1, a.end())});
  EXPECT_EQ(recorder->take(), std::vector<std::string>{"data 10 010203"});
}

TEST_F(HubBluetoothTest, BluetoothLeFragmentsOfClientCode11) {
  EXPECT_EQ(Hub::calculateC08_BleChecksum(hx("F0 02 01 02").data(), 4), 0x0B);
  EXPECT_EQ(Hub::calculateC08_BleChecksum(nullptr, 0), 0x00);

  Bytes frame(200, 0x5A);
  frame[0] = 0x01;
  const auto fragments = Hub::repackageForC08_BLE_Array(frame);
  ASSERT_EQ(fragments.size(), 3u);
  std::vector<int> sizes;
  Bytes joined;
  for (const Bytes& fragment : fragments) {
    EXPECT_EQ(fragment[0], 0xF0);
    sizes.push_back(fragment[1]);
    joined.insert(joined.end(), fragment.begin() + 2, fragment.end() - 1);
    std::uint8_t sum = 0;
    for (std::uint8_t b : fragment) sum = static_cast<std::uint8_t>(sum + b);
    EXPECT_EQ(sum, 0) << "a fragment and its checksum sum to 0";
  }
  EXPECT_EQ(sizes, (std::vector<int>{80, 80, 39}));
  EXPECT_EQ(joined, Bytes(frame.begin() + 1, frame.end()));

  EXPECT_EQ(Hub::repackageForC08_BLE_Array(hx("01 F1 02 01 00 CC")),
            (std::vector<Bytes>{hx("F1 02 01 00 0C")}))
      << "an acknowledgement is one fragment without its last byte";
}

TEST_F(HubBluetoothTest, Client11FragmentsAreReassembledIntoTheirMessage) {
  hub->setClientCode(11);
  // A C08 reply of 100 bytes (command 0x30, length 97, CRC) in fragments.
  Bytes payload(97, 0x21);
  Bytes message = {0x30, 97};
  message.insert(message.end(), payload.begin(), payload.end());
  message = link_test::withCrc8(message);
  Bytes stream;
  for (const Bytes& fragment : Hub::repackageForC08_BLE_Array(cat({hx("01"), message}))) {
    stream.insert(stream.end(), fragment.begin(), fragment.end());
  }
  receive({Bytes(stream.begin(), stream.begin() + 50), Bytes(stream.begin() + 50, stream.end())});
  EXPECT_EQ(recorder->take(), std::vector<std::string>{"data 30 " + link_test::hexOf(payload)});
  EXPECT_TRUE(hub->tempReceivedBTData().empty());
  EXPECT_TRUE(hub->tempReceivedLevel2_BTData().empty());
}

TEST_F(HubBluetoothTest, Client12FramesOfAStreamAndClient13ChannelFrames) {
  hub->setClientCode(12);
  receive({hx("00 11 05 06 00 D3 00 00"), hx("00 02 AB CD")});
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"data 11 00110506", "data D3 00D300000002ABCD"}));

  auto channel = std::make_shared<HubRecorder>(std::set<CB>{CB::onDataReceivedDict});
  hub->setDelegate(channel);
  hub->setClientCode(13);
  receive({hx("10 00 00")});
  EXPECT_TRUE(channel->take().empty()) << "three bytes not starting with AA wait for more";
  EXPECT_EQ(hub->tempReceivedBTData(), hx("10 00 00"));
  receive({link_test::withCrc8(hx("10 00 00 01 AA"))});
  EXPECT_TRUE(channel->take().empty()) << "the first frame begins with the first byte buffered";
  hub->cleartempReceivedBTData();
  const Bytes frame = link_test::withCrc8(hx("10 00 00 01 AA"));
  receive({Bytes(frame.begin(), frame.begin() + 3), Bytes(frame.begin() + 3, frame.end())});
  const auto heard = channel->take();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NE(heard[0].find("\"channelDataLength\":1"), std::string::npos) << heard[0];
  receive({hx("10 00")});
  env.advance(8.0);
  EXPECT_TRUE(hub->tempReceivedBTData().empty());
}

// What a reader sends in the channel format (client code 13) is read alike
// whether it comes in one payload or cut into payloads of any size: whole
// frames in order, however many one payload holds, and the beginning of a
// frame kept until the rest of it comes. A channel frame's block and length
// bytes may be F1 50 (block 1 of 15, 0x500B bytes): that is no stuffed
// acknowledgement of Init, which begins with AA.
TEST_F(HubBluetoothTest, Client13BytesReadAlikeHoweverTheLinkCutsThem) {
  hub->setClientCode(13);
  // What the delegate is handed for the payloads, from an empty buffer.
  auto read = [&](const std::vector<Bytes>& payloads) {
    hub->cleartempReceivedBTData();
    auto channel = std::make_shared<HubRecorder>(std::set<CB>{CB::onDataReceivedDict});
    hub->setDelegate(channel);
    receive(payloads);
    return channel->take();
  };
  auto cutInto = [](const Bytes& bytes, std::size_t size) {
    std::vector<Bytes> payloads;
    for (std::size_t at = 0; at < bytes.size(); at += size) {
      const std::size_t end = std::min(at + size, bytes.size());
      payloads.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return payloads;
  };
  // The first 43 bytes of a frame of 0x500B payload bytes.
  const Bytes longFrameStart = hx(
      "00 F1 50 0B 00 0D 00 24 1B FE 1A 00 78 0D 00 24 1B FE 1A 00 78 78 78 78 78 01 00 00 00 00 00 00 00 78"
      " 78 78 78 78 88 F1 7E 00 08");
  const Bytes acknowledgement = link_test::withCrc8(hx("00 00 00 00"));
  const Bytes reply = link_test::withCrc8(hx("00 00 00 02 AB CD"));
  const struct {
    const char* what;
    Bytes bytes;
    std::size_t results;
  } cases[] = {
      {"the beginning of a long frame", longFrameStart, 0},
      {"two frames in a row", cat({acknowledgement, reply}), 2},
      {"two frames and the beginning of a third", cat({reply, acknowledgement, Bytes(reply.begin(), reply.end() - 1)}), 2},
      {"the old pad's stuffed acknowledgement of Init", Hub::byteStuffing(link_test::withCrc8(hx("F1 50 00"))), 1},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> whole = read({c.bytes});
    EXPECT_EQ(whole.size(), c.results) << c.what << "\n" << ::testing::PrintToString(whole);
    for (std::size_t size = 1; size <= c.bytes.size(); ++size)
      EXPECT_EQ(read(cutInto(c.bytes, size)), whole) << c.what << ", in payloads of " << size << " bytes";
  }

  // The long frame's beginning waits for the rest, and the whole frame is
  // read once it has come.
  for (const std::size_t size : {longFrameStart.size(), std::size_t{29}, std::size_t{1}}) {
    EXPECT_TRUE(read(cutInto(longFrameStart, size)).empty());
    EXPECT_EQ(hub->tempReceivedBTData(), longFrameStart) << "in payloads of " << size << " bytes";
  }
  Bytes longFrame = longFrameStart;
  longFrame.resize(4 + 0x500B, 0x5A);
  longFrame = link_test::withCrc8(longFrame);
  auto channel = std::make_shared<HubRecorder>(std::set<CB>{CB::onDataReceivedDict});
  hub->setDelegate(channel);
  receive(cutInto(Bytes(longFrame.begin() + static_cast<std::ptrdiff_t>(longFrameStart.size()), longFrame.end()), 20));
  const auto heard = channel->take();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NE(heard[0].find("\"channelDataLength\":20491"), std::string::npos) << heard[0].substr(0, 200);
  EXPECT_NE(heard[0].find("\"maxBlockIndex\":15"), std::string::npos) << heard[0].substr(0, 200);
  EXPECT_TRUE(hub->tempReceivedBTData().empty());
}

// The old pad acknowledges Init while the link is in the channel format
// (client code 13); that acknowledgement hands the link to the pad's core
// (client code 7) on the worker. The pad's firmware answer, which came from
// the radio while the hand-over went on, is read in the core's format, as
// the one whole frame it is.
TEST_F(HubBluetoothTest, APayloadThatCameDuringAHandOverIsReadInTheNewClientCodesFormat) {
  class HandingOver : public HubRecorder {
   public:
    HandingOver(std::shared_ptr<Hub> hub, Bytes arriving)
        : HubRecorder({CB::onDataReceived, CB::onDataReceivedDict}), hub_(std::move(hub)), arriving_(std::move(arriving)) {}
    using HubRecorder::onDataReceived;
    void onDataReceived(const platform::Value& dict) override {
      HubRecorder::onDataReceived(dict);
      if (std::exchange(handedOver_, true)) return;
      hub_->onBTv4DataReceived(arriving_);
      hub_->setClientCode(7);
    }

   private:
    std::shared_ptr<Hub> hub_;
    Bytes arriving_;
    bool handedOver_ = false;
  };
  const Bytes acknowledgement = Hub::byteStuffing(link_test::withCrc8(hx("F1 50 00")));
  const Bytes firmwareAnswer = Hub::byteStuffing(c05(0x51, hx("01 80 00 00 00 00 03 22")));
  auto handingOver = std::make_shared<HandingOver>(hub, firmwareAnswer);
  hub->setDelegate(handingOver);
  hub->setClientCode(13);
  receive({acknowledgement});
  const auto heard = handingOver->take();
  ASSERT_FALSE(heard.empty());
  EXPECT_NE(heard[0].find("SwitchAPI_isReceivedOldFirmwareCommand"), std::string::npos) << heard[0];
  EXPECT_NE(std::find(heard.begin(), heard.end(), "data 51 0180000000000322"), heard.end())
      << ::testing::PrintToString(heard);
  EXPECT_EQ(std::count_if(heard.begin(), heard.end(), [](const std::string& h) { return h.rfind("event ", 0) == 0; }), 0)
      << "no checksum error: the answer is not read as a frame of the channel's client code\n"
      << ::testing::PrintToString(heard);
  EXPECT_TRUE(hub->tempReceivedBTData().empty());
}

TEST_F(HubBluetoothTest, AClassicFrameGoesInChunksOf100Bytes015SecondsApart) {
  hub->setClientCode(7);
  auto classic = GA_GenericBTv2Controller::sharedInstance();
  classic->performSelector_onBTv2OpenedSession();
  EXPECT_EQ(recorder->take(), std::vector<std::string>{"btv2 connected"});
  ASSERT_TRUE(hub->isBTv2DeviceConnected());

  // 243 payload bytes make a C05 frame of 248 and, stuffed, 250 bytes.
  Bytes payload(243, 0x11);
  for (std::uint8_t last = 0x11;; ++last) {
    payload.back() = last;
    const Bytes frame = c05(0x10, payload);
    if (Hub::byteStuffing(frame).size() == 250) break;
  }
  const Bytes stuffed = Hub::byteStuffing(c05(0x10, payload));
  hub->sendBTv2Data(0x10, false, payload);
  EXPECT_EQ(recorder->take(), std::vector<std::string>{"state 2"});
  auto session = GA_EADSessionController::sharedController();
  std::vector<std::size_t> written;
  const double start = env.now();
  for (double at : {0.149, 0.151, 0.299, 0.301, 0.449, 0.451}) {
    env.advance(start + at - env.now());
    written.push_back(session->writtenData().value_or(Bytes{}).size());
  }
  EXPECT_EQ(written, (std::vector<std::size_t>{0, 108, 108, 216, 216, 274}));
  const Bytes all = session->writtenData().value_or(Bytes{});
  ASSERT_EQ(all.size(), 108u + 108u + 58u);
  Bytes unwrapped;
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t n = all[at + 6];
    unwrapped.insert(unwrapped.end(), all.begin() + static_cast<std::ptrdiff_t>(at + 7),
                     all.begin() + static_cast<std::ptrdiff_t>(at + 7 + n));
    at += n + 8;
  }
  EXPECT_EQ(unwrapped, stuffed);
  const auto history = hub->commandHistory();
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.back()["isSentAck"], false);
}

}  // namespace
