// Writes the fuzz harnesses' seeds from real traffic: the simulated readers
// (the terminal answering the command groups, the first vendor's EMV
// reader, old audio reader, old PIN pad and swiper, the Tavro readers'
// replies) speak through their own encoders and modems, the application
// builds its requests as it sends them and writes the entries of its
// journal of payments in doubt, and the stand-in server writes its
// answers. Each seed is the harness's header and those bytes.
//
//   fuzz_make_seeds DIR    writes DIR/<harness>/seeds/<name> (DIR: fuzz/)
//
// Run it again after a change to a harness's input layout or a reader's
// protocol (scripts/fuzz --make-seeds), and commit what changed.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/pay_requests.h"
#include "fuzz/terminal_answers/terminal_commands.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/test_environment.h"
#include "platform/foundation/thread.h"
#include "platform/foundation/value.h"
#include "readers/terminal/arq/arq_service.h"
#include "readers/terminal/arq/data_receiver.h"
#include "readers/terminal/arq/data_transmit.h"
#include "server/models/payment_journal.h"
#include "server/request_envelope.h"
#include "tests/sim/first_vendor/emv_reader/emv_card_flow.h"
#include "tests/sim/first_vendor/emv_reader/emv_reader_firmware.h"
#include "tests/sim/first_vendor/emv_reader/old_audio_card_flow.h"
#include "tests/sim/first_vendor/emv_reader/old_audio_firmware.h"
#include "tests/sim/first_vendor/emv_reader/old_pad_firmware.h"
#include "tests/sim/first_vendor/reader_transmitter.h"
#include "tests/sim/first_vendor/swiper_reader.h"
#include "tests/sim/second_vendor/tavro_audio_reader.h"
#include "tests/sim/second_vendor/tavro_line.h"
#include "tests/sim/zf200/sim_zf200.h"
#include "tests/sim/zf200/zf200_test_cards.h"
#include "tests/tools/payserver/reader_card_records.h"
#include "tools/payserver/envelope.h"

namespace {

using platform::bytes::Bytes;
namespace fs = std::filesystem;

fs::path gRoot;
int gWritten = 0;

void write(const std::string& harness, const std::string& name, const Bytes& bytes) {
  const fs::path dir = gRoot / harness / "seeds";
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ++gWritten;
}

Bytes cat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }
Bytes hex(std::string_view h) { return platform::bytes::hexDecode(h).value(); }
// A two-byte little-endian length and the bytes.
Bytes counted(const Bytes& bytes) {
  return cat({static_cast<std::uint8_t>(bytes.size()), static_cast<std::uint8_t>(bytes.size() >> 8)}, bytes);
}
Bytes samplesBytes(const std::vector<std::int16_t>& samples) {
  Bytes out;
  out.reserve(samples.size() * 2);
  for (std::int16_t s : samples) {
    out.push_back(static_cast<std::uint8_t>(s));
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
  }
  return out;
}

// ---- The Bluetooth terminal ----

// The phone's frames go to the simulated terminal; its notifications are
// written down and reach the phone's receiver, as over the link.
class RecordingLink : public DataTransmit {
 public:
  explicit RecordingLink(std::shared_ptr<sim::SimZF200> terminal) : terminal_(std::move(terminal)) {
    terminal_->attach(
        platform::RunLoop::main(),
        [this](const Bytes& notification) {
          heard.insert(heard.end(), notification.begin(), notification.end());
          DataReceiver::sharedInstance()->onArqDataReceived(notification);
        },
        [] { DataReceiver::sharedInstance()->onArqFinishService(); });
  }
  std::int32_t _arq_send_frame(const std::uint8_t* bytes, std::int32_t len) override {
    Bytes frame(bytes, bytes + len);
    std::weak_ptr<sim::SimZF200> terminal = terminal_;
    platform::performOnMain([terminal, frame] {
      if (auto t = terminal.lock()) t->receive(frame);
    });
    return len;
  }
  Bytes heard;

 private:
  std::shared_ptr<sim::SimZF200> terminal_;
};

// The whole frames in the bytes (start 02, 11 bytes around the data).
std::vector<Bytes> terminalFrames(const Bytes& bytes) {
  std::vector<Bytes> out;
  std::size_t at = 0;
  while (at + 11 <= bytes.size()) {
    if (bytes[at] != 0x02) {
      ++at;
      continue;
    }
    const auto bcd = [](std::uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); };
    const std::size_t length = static_cast<std::size_t>(bcd(bytes[at + 6]) * 100 + bcd(bytes[at + 7]));
    if (at + 11 + length > bytes.size()) break;
    out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + 11 + length));
    at += 11 + length;
  }
  return out;
}

void terminalSeeds() {
  struct Case {
    const char* name;
    int command;
    std::uint8_t parameter;
    std::function<void(sim::SimZF200&)> before;
    std::string keys;  // pressed while the command waits ('\r' the confirm key)
  };
  const auto chip = [](sim::SimZF200& t) {
    t.prepareEmvKernel();
    t.insertChipCard(sim::zf200ChipCard(sim::zf200ChipData()));
    sim::SimZF200::EmvOutcome outcome;
    outcome.transRet = 0;
    outcome.result = 1;
    outcome.data = sim::zf200Field55();
    t.setEmvOutcome(outcome);
  };
  const std::vector<Case> cases = {
      {"stripe_read", 0, 0, [](sim::SimZF200& t) { t.swipe(sim::zf200StripeCard()); }, ""},
      {"emv_pass", 1, 0, chip, ""},
      {"emv_data", 2, 7, chip, ""},
      {"chip_slot", 3, 0, chip, ""},
      {"security_status", 4, 0, nullptr, ""},
      {"key", 5, 0, nullptr, "5"},
      {"text", 6, 8, nullptr, "1234\r"},
      {"amount", 7, 0, nullptr, "2050\r"},
      {"pin", 8, 0, nullptr, "123456\r"},
      {"encrypted_pin", 9, 1, nullptr, "123456\r"},
      {"key_group", 10, 0, nullptr, ""},
      {"ksn", 12, 0, nullptr, ""},
      {"date", 13, 0, nullptr, ""},
      {"random", 14, 8, nullptr, ""},
      {"nv_memory", 15, 4, nullptr, ""},
      {"system_info", 16, 1, nullptr, ""},
      {"version", 17, 0, nullptr, ""},
      {"sha256", 18, 33, nullptr, ""},
      {"triple_des", 19, 1, nullptr, ""},
      {"mac", 20, 1, nullptr, ""},
      {"pin_block", 21, 1, nullptr, ""},
      {"track_encryption", 22, 1, nullptr, ""},
      {"comm_mac", 23, 1, nullptr, ""},
      {"comm_encryption", 24, 1, nullptr, ""},
      {"comm_tracks", 25, 1, nullptr, ""},
  };
  for (const Case& c : cases) {
    platform::TestEnvironment env;
    platform::setLogLevel(platform::LogLevel::Off);
    auto terminal = std::make_shared<sim::SimZF200>();
    auto link = std::make_shared<RecordingLink>(terminal);
    terminal_commands::Groups groups(link);
    platform::Thread worker("terminal command");
    worker.start();
    if (c.before) c.before(*terminal);
    worker.perform([&groups, &c] { terminal_commands::run(groups, c.command, c.parameter); });
    env.runUntilIdle();
    for (char key : c.keys) {
      terminal->pressKey(key == '\r' ? 13 : static_cast<std::uint8_t>(key));
      env.runUntilIdle();
    }
    env.runUntilIdle();
    DataReceiver::sharedInstance()->onArqFinishService();
    env.runUntilIdle();
    worker.stop();

    const std::vector<Bytes> frames = terminalFrames(link->heard);
    if (frames.empty()) {
      std::fprintf(stderr, "make_seeds: the terminal did not answer %s\n", c.name);
      continue;
    }
    Bytes answers = {static_cast<std::uint8_t>(c.command), c.parameter};
    for (const Bytes& f : frames) answers = cat(answers, counted(Bytes(f.begin() + 8, f.end() - 3)));
    write("terminal_answers", c.name, answers);
    const Bytes& first = frames.front();
    write("terminal_frames", c.name, cat({first[4], first[5], 0}, first));
    write("terminal_frames", std::string(c.name) + "_20_byte_notifications", cat({first[4], first[5], 20}, first));
    // The answer's fields (sequence, code, payload) for the terminal's
    // encoder to write again.
    write("terminal_frames", std::string(c.name) + "_answer_fields",
          cat({first[4], first[5], first[3]}, Bytes(first.begin() + 8, first.end() - 3)));
  }
}

// Bytes as a Bluetooth LE link notifies them: values of 20 bytes.
std::vector<Bytes> notifications(const Bytes& bytes) {
  std::vector<Bytes> out;
  for (std::size_t at = 0; at < bytes.size(); at += 20) {
    out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(at + 20, bytes.size())));
  }
  return out;
}

// ---- The first vendor's EMV reader ----

struct ReaderTraffic {
  std::vector<Bytes> frames;  // as the reader sent them
};

// One session of the simulated EMV reader (current firmware) through the
// phone's commands: device information, key serial numbers, a swiped card,
// a chip transaction to its end.
ReaderTraffic emvReaderSession(bool pad) {
  ReaderTraffic traffic;
  sim::EmvReaderFirmware firmware([&](const Bytes& frame) { traffic.frames.push_back(frame); });
  sim::EmvCardFlow::Options options;
  options.isPad = pad;
  sim::EmvCardFlow flow(firmware, options);
  const auto command = [&](std::uint16_t id, const Bytes& body) {
    firmware.onPhoneFrame(sim::emvReaderChannelFrame(0, 0, 0, sim::emvReaderApiCommand({id, 0, body})));
  };
  firmware.onPhoneFrame({0x50, 0x00, 0x00});
  command(0x8000, {});
  command(0x8238, {});
  command(0x8100, sim::emvReaderTlv({{"DF0E", {0x03}}}));
  flow.swipe(sim::emvStripeCard());
  command(0x8100, sim::emvReaderTlv({{"DF0E", {0x03}}}));
  flow.insert(sim::emvChipCard("6217001234567890", {"UNIONPAY DEBIT", "UNIONPAY CREDIT"}));
  command(0x8200, sim::emvReaderTlv({{"9F02", hex("000000002050")}}));
  command(0x820C, sim::emvReaderTlv({{"DF27", {0x00}}}));
  command(0x8214, sim::emvReaderTlv({{"DF28", {1, 2, 3, 4, 5, 6}}}));
  command(0x822A, sim::emvReaderTlv({{"DE", {0x00}}}));
  command(0x8218, sim::emvReaderTlv({{"DF3B", hex("8A023030")}}));
  command(0x822E, {});
  command(0x8010, sim::emvReaderTlv({{"DF59", hex("8100")}}));
  return traffic;
}

// The channel data of a reader's channel frame (flags, block byte, length,
// data, CRC-8).
Bytes channelData(const Bytes& frame) {
  if (frame.size() < 5) return {};
  const std::size_t length = static_cast<std::size_t>(frame[2]) << 8 | frame[3];
  return Bytes(frame.begin() + 4, frame.begin() + 4 + static_cast<std::ptrdiff_t>(std::min(length, frame.size() - 5)));
}

// A TLV body's items as the TLV harness gives them to the simulated
// reader's encoder: the tag's length less one, the tag, the value counted.
Bytes tlvItemFields(const Bytes& body) {
  Bytes out;
  for (const auto& [tag, value] : sim::emvReaderParseTlv(body)) {
    const Bytes tagBytes = hex(tag);
    out = cat(cat(cat(out, {static_cast<std::uint8_t>(tagBytes.size() - 1)}), tagBytes),
              counted(value));
  }
  return out;
}

void emvSeeds() {
  for (bool pad : {false, true}) {
    const std::string reader = pad ? "pad" : "audio_reader";
    const ReaderTraffic traffic = emvReaderSession(pad);
    Bytes hub = {0, static_cast<std::uint8_t>(pad ? 2 : 1)};
    Bytes fields = {1, static_cast<std::uint8_t>(pad ? 2 : 1)};
    Bytes decoder = {2, static_cast<std::uint8_t>(pad ? 2 : 1)};
    Bytes bluetooth = {3, static_cast<std::uint8_t>(pad ? 2 : 1)};
    // The messages of single-block frames, for the reader's encoders to
    // write again, in values of 20 bytes.
    Bytes messages = {0x80, 0, 20};
    int index = 0;
    for (const Bytes& frame : traffic.frames) {
      hub = cat(hub, counted(frame));
      for (const Bytes& value : notifications(frame)) bluetooth = cat(bluetooth, counted(value));
      const Bytes data = channelData(frame);
      if (frame.size() >= 2) fields = cat(fields, counted(cat({frame[0], frame[1]}, data)));
      // The API command: ID, status, body length, body, CRC-8.
      if (data.size() >= 6) {
        const std::size_t bodyLength = static_cast<std::size_t>(data[3]) << 8 | data[4];
        const Bytes body(data.begin() + 5, data.begin() + 5 + static_cast<std::ptrdiff_t>(std::min(bodyLength, data.size() - 6)));
        decoder = cat(decoder, counted(cat({data[0], data[1]}, body)));
        write("first_vendor_tlv", reader + "_message_" + std::to_string(index), cat({static_cast<std::uint8_t>(index % 4)}, body));
        if (index < 8)
          write("first_vendor_tlv", reader + "_message_items_" + std::to_string(index),
                cat({0x80}, tlvItemFields(body)));
        if (frame[1] == 0)
          messages =
              cat(messages, cat({frame[0], frame[1], data[0], data[1], data[2]}, counted(body)));
        for (const auto& [tag, value] : sim::emvReaderParseTlv(body)) {
          if (tag == "DF41" && !value.empty()) write("first_vendor_tracks", reader + "_swipe_df41", cat({13}, value));
        }
      }
      if (index < 6) write("first_vendor_frames", reader + "_channel_frame_" + std::to_string(index), cat({11}, frame));
      ++index;
    }
    write("first_vendor_frames", reader + "_session_messages", messages);
    // The channel frames as the hub gathers them from the pad's values.
    if (pad) {
      Bytes channel = {0x40 | 3, 0, 20};
      for (const Bytes& frame : traffic.frames) channel = cat(channel, frame);
      write("first_vendor_frames", "pad_session_values", channel);
    }
    write("emv_receive", reader + "_session_through_the_hub", hub);
    write("emv_receive", reader + "_session_channel_fields", fields);
    write("emv_receive", reader + "_session_api_commands", decoder);
    write("emv_receive", reader + "_session_bluetooth", bluetooth);
  }
  // Old firmware answers Init with a one-byte-protocol frame.
  ReaderTraffic old;
  sim::EmvReaderFirmware firmware([&](const Bytes& frame) { old.frames.push_back(frame); });
  firmware.setGeneration(sim::EmvReaderFirmware::Generation::Old);
  firmware.onPhoneFrame({0x50, 0x00, 0x00});
  if (!old.frames.empty()) {
    write("emv_receive", "old_firmware_init_answer", cat({0, 0}, counted(old.frames.front())));
    write("first_vendor_frames", "old_firmware_init_answer", cat({11}, old.frames.front()));
  }
}

// ---- The legacy cores ----

void oldAudioSeeds() {
  std::vector<Bytes> frames;
  sim::OldAudioFirmware firmware([&](const Bytes& frame) { frames.push_back(frame); });
  sim::OldAudioCardFlow flow(firmware);
  std::size_t acknowledged = 0;
  // The phone acknowledges every frame but an acknowledgement, so that the
  // reader goes on with its next message.
  const auto settle = [&] {
    while (acknowledged < frames.size()) {
      const Bytes f = frames[acknowledged++];
      if (!f.empty() && f[0] != 0xF1) firmware.onPhoneFrame(sim::OldAudioFirmware::ackFrame(f[0], 0x00));
    }
  };
  const auto command = [&](std::uint8_t id, const Bytes& data) {
    firmware.onPhoneFrame(sim::OldAudioFirmware::frame({id, data}));
    settle();
  };
  command(0x08, {});
  command(0x2A, {});
  command(0x86, {0x03});
  flow.swipe({});
  settle();
  command(0x86, {0x03});
  sim::OldAudioTestCard chip;
  chip.chip = true;
  chip.applications = {"UNIONPAY DEBIT", "UNIONPAY CREDIT"};
  flow.insert(chip);
  settle();
  command(0x87, hex("000000002050"));
  command(0x80, {0x00});
  command(0x04, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
  command(0x06, {});
  command(0x0A, hex("8A023030"));
  command(0x12, {});
  command(0x2C, {});

  Bytes core = {0};
  Bytes jack = {2};
  int index = 0;
  for (const Bytes& f : frames) {
    jack = cat(jack, counted(f));
    // Command, flag, length (2 bytes), data, CRC-8; acknowledgements F1 ID status CRC.
    if (f.size() >= 5 && f[0] != 0xF1) {
      const std::size_t length = static_cast<std::size_t>(f[2]) << 8 | f[3];
      const Bytes data(f.begin() + 4, f.begin() + 4 + static_cast<std::ptrdiff_t>(std::min(length, f.size() - 5)));
      core = cat(cat(core, {f[0], f[1]}), counted(data));
    }
    if (index < 8) write("first_vendor_frames", "old_audio_reader_c05_" + std::to_string(index), cat({2}, f));
    ++index;
  }
  write("legacy_cores", "old_audio_reader_session", core);
  write("legacy_cores", "old_audio_reader_session_through_the_jack", jack);
  write("first_vendor_tracks", "old_audio_reader_swipe", cat({4}, sim::OldAudioSwipedCard{}.packet()));
  write("legacy_cores", "old_audio_reader_device_information",
        cat(Bytes{0, 0x08, 0x00}, counted(sim::OldAudioDeviceRecord{}.encode(78))));
}

// The bodies of the pad's byte-stuffed frames: AA, the body with AA, BB and
// CC escaped by CC, BB.
std::vector<Bytes> unstuffed(const Bytes& bytes) {
  std::vector<Bytes> out;
  Bytes body;
  bool inFrame = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    if (!inFrame) {
      if (b == 0xAA) {
        inFrame = true;
        body.clear();
      }
      continue;
    }
    if (b == 0xCC && i + 1 < bytes.size()) {
      body.push_back(bytes[++i]);
    } else if (b == 0xBB) {
      out.push_back(body);
      inFrame = false;
    } else {
      body.push_back(b);
    }
  }
  return out;
}

void oldPadSeeds() {
  Bytes sent;
  std::vector<std::function<void()>> later;
  sim::OldPadFirmware firmware([&](const Bytes& bytes) { sent.insert(sent.end(), bytes.begin(), bytes.end()); },
                               [&](double, std::function<void()> work) { later.push_back(std::move(work)); },
                               [] {});
  const auto runLater = [&] {
    while (!later.empty()) {
      auto work = std::move(later.front());
      later.erase(later.begin());
      work();
    }
  };
  const auto command = [&](std::uint8_t id, const Bytes& data) {
    firmware.onPhoneBytes(sim::OldPadFirmware::frame(id, data));
    runLater();
  };
  firmware.onPhoneBytes(sim::OldPadFirmware::startUpCommand());
  runLater();
  for (std::uint8_t id : {0x50, 0x08, 0x7A, 0x7E, 0x7C, 0x04}) command(id, {});
  command(0x86, {0x03});
  firmware.swipe({});
  runLater();
  command(0x86, {0x03});
  firmware.insertCard();
  runLater();
  for (std::uint8_t id : {0x06, 0x12, 0x0A, 0x72, 0x46, 0x48, 0x90, 0x42, 0x52, 0x5E, 0x5C, 0x2C, 0x34}) command(id, {});

  Bytes core = {1};
  int index = 0;
  for (const Bytes& body : unstuffed(sent)) {
    if (body.size() >= 5 && body[0] != 0xF1) {
      const std::size_t length = static_cast<std::size_t>(body[2]) << 8 | body[3];
      const Bytes data(body.begin() + 4,
                       body.begin() + 4 + static_cast<std::ptrdiff_t>(std::min(length, body.size() - 5)));
      core = cat(cat(core, {body[0], body[1]}), counted(data));
    }
    if (index < 6) write("first_vendor_frames", "old_pad_c05_" + std::to_string(index), cat({2}, body));
    ++index;
  }
  write("legacy_cores", "old_pad_session", core);
  // The bodies of the pad's stuffed frames, for the hub to gather from its
  // values.
  Bytes stuffedBodies = {0x40, 0, 20};
  for (const Bytes& body : unstuffed(sent)) stuffedBodies = cat(stuffedBodies, counted(body));
  write("first_vendor_frames", "old_pad_stuffed_values", stuffedBodies);
  // The same in values of 3 and 17 bytes in turn.
  write("first_vendor_frames", "old_pad_stuffed_values_3_17",
        cat({0x40, 1, 3, 17}, Bytes(stuffedBodies.begin() + 3, stuffedBodies.end())));
  Bytes bluetooth = {3};
  for (const Bytes& value : notifications(sent)) bluetooth = cat(bluetooth, counted(value));
  write("legacy_cores", "old_pad_session_bluetooth", bluetooth);
  sim::OldPadFirmware::Card card;
  write("first_vendor_tracks", "old_pad_swipe_61", cat({7}, sim::OldPadFirmware::cardPacket(card, sim::OldPadFirmware::CardFormat::Tlv61)));
  write("first_vendor_tracks", "old_pad_swipe_60",
        cat({7}, sim::OldPadFirmware::cardPacket(card, sim::OldPadFirmware::CardFormat::Enciphered60)));
  write("first_vendor_tlv", "old_pad_chip_record", cat({2}, sim::OldPadFirmware::chipRecord()));
}

// ---- The swiper and the Manchester modem ----

void swiperSeeds() {
  auto swiper = std::make_shared<sim::SwiperReader>();
  sim::SwiperReader::Card card;
  using Format = sim::SwiperReader::CardFormat;
  const struct {
    const char* name;
    Format format;
    std::uint8_t table;
  } packets[] = {{"61", Format::Format61, 0}, {"60", Format::Format60, 0}, {"65", Format::Format65, 0},
                 {"02", Format::Table, 0x02}, {"16", Format::Table, 0x16}, {"1C", Format::Table, 0x1C},
                 {"36", Format::Table, 0x36}, {"46", Format::Table, 0x46}, {"54", Format::Table, 0x54},
                 {"55", Format::Table, 0x55}, {"64", Format::Table, 0x64}};
  for (const auto& p : packets) {
    const Bytes packet = swiper->cardPacket(card, p.format, p.table == 0 ? 0x34 : p.table);
    write("first_vendor_tracks", std::string("swiper_") + p.name, cat({0}, packet));
    write("first_vendor_frames", std::string("swiper_c04_") + p.name, cat({0}, swiper->c04(packet[0], packet)));
  }
  write("first_vendor_frames", "swiper_generic", cat({1}, swiper->generic(hex("0101"), hex("00112233"))));
  write("first_vendor_frames", "swiper_ksn", cat({0}, swiper->c04(0x29, hex("FFFF9876543210E00001"))));

  // The swiper's replies to its controller: validated (command ID and
  // payload) and as the jack delivers them, while it waits for the reader
  // (state 1) and for the card (state 2).
  const struct {
    std::uint8_t cmdID;
    Bytes payload;
  } replies[] = {{0x29, hex("FFFF9876543210E00001")},
                 {0x22, cat(hex("0101"), hex("00112233"))},
                 {0x61, swiper->cardPacket(card, Format::Format61)},
                 {0x60, swiper->cardPacket(card, Format::Format60)},
                 {0x34, swiper->cardPacket(card, Format::Table, 0x34)},
                 {0xF0, {}}};
  for (std::uint8_t state : {1, 2}) {
    Bytes validated = {state};
    Bytes jack = {static_cast<std::uint8_t>(state | 4)};
    for (const auto& r : replies) {
      validated = cat(cat(validated, {r.cmdID}), counted(r.payload));
      const Bytes frame = r.cmdID == 0x22 ? swiper->generic(Bytes(r.payload.begin(), r.payload.begin() + 2),
                                                            Bytes(r.payload.begin() + 2, r.payload.end()))
                                          : swiper->c04(r.cmdID, r.payload);
      jack = cat(jack, counted(frame));
    }
    write("swiper_replies", "session_state_" + std::to_string(state), validated);
    write("swiper_replies", "session_state_" + std::to_string(state) + "_through_the_jack", jack);
  }

  // The modem: a reader's frames on the line at the data rates the hub uses.
  const struct {
    const char* name;
    Bytes frame;
    std::uint8_t rate;     // index of the harness's rates
    std::uint8_t ending;   // bit 0: by length
    double bitRate;
  } lines[] = {
      {"swiper_ksn_2000", swiper->c04(0x29, hex("FFFF9876543210E00001")), 2, 0, 2000},
      {"old_reader_ack_4000", sim::OldAudioFirmware::ackFrame(0x2A, 0x00), 1, 1, 4000},
      {"old_reader_ksn_4000", sim::OldAudioFirmware::frame({0x2B, Bytes(20, 0x33)}), 1, 0, 4000},
      {"emv_reader_ksn_7350",
       sim::emvReaderChannelFrame(0, 0, 0, sim::emvReaderApiCommand({0x0239, 0, sim::emvReaderTlv({{"DF06", hex("FFFF9876543210E00001")}})})),
       0, 0, 7350},
  };
  for (const auto& l : lines) {
    sim::TransmitOptions options;
    options.bitRate = l.bitRate;
    std::vector<std::int16_t> samples(1000, 0);
    const auto wave = sim::transmitManchester(l.frame, options).samples;
    samples.insert(samples.end(), wave.begin(), wave.end());
    samples.resize(samples.size() + 2000, 0);
    // Buffers of 512 samples, as the render callback delivers them.
    write("manchester_pcm", l.name, cat({l.rate, l.ending, 64}, samplesBytes(samples)));
  }
}

// ---- The Tavro readers ----

void tavroSeeds() {
  struct Reply {
    const char* name;
    Bytes frame;
  };
  // The card data of the readers' records behind their kind prefix (and
  // byte count, where the kind has one).
  const auto record = [](const char* cardInfo, bool counted) {
    return hex(std::string(cardInfo).substr(counted ? 8 : 4));
  };
  // The key serial number (18 bytes) and the version (7 characters).
  const Bytes ksn = cat(Bytes(18, 0x5A), text("V1.2.03"));
  const std::vector<Reply> replies = {
      {"ksn", sim::TavroAudioReader::replyFrame(0x02, 0x00, 0x00, ksn)},
      {"psam", sim::TavroAudioReader::replyFrame(0x02, 0x80, 0x00, cat(Bytes(8, 0x12), Bytes(10, 0x34)))},
      {"swipe", sim::TavroAudioReader::replyFrame(0x02, 0x03, 0x00, record(reader_card_records::kTavroPlain, true))},
      {"keyed_card",
       sim::TavroAudioReader::replyFrame(0x02, 0x93, 0x00, record(reader_card_records::kTavroPrinting, false))},
      {"timed_out", sim::TavroAudioReader::replyFrame(0x02, 0x03, 0x01, {})},
  };
  const struct {
    const char* name;
    sim::TavroCoding coding;
    std::uint8_t codingByte;
    double rate;
  } codings[] = {{"default", sim::TavroCoding::Default, 0, 8000},
                 {"4k", sim::TavroCoding::FourK, 1, 32000},
                 {"fsk", sim::TavroCoding::Fsk, 2, 8000}};
  for (const auto& c : codings) {
    for (const Reply& r : replies) {
      write("tavro_audio", std::string(r.name) + "_bytes_" + c.name,
            cat({1, c.codingByte, 0, 0, 0, 0, 0}, r.frame));
      if (r.frame.size() > 60 && c.coding != sim::TavroCoding::FourK) continue;  // the seeds stay small
      const sim::TavroReplySignal signal(r.frame, c.coding, 0.01, {});
      std::vector<std::int16_t> samples;
      for (double t = 0; t < signal.end() + 0.02; t += 1 / c.rate) {
        samples.push_back(static_cast<std::int16_t>(std::lround(signal.at(t))));
      }
      // Capture buffers of 1,024 samples (2,048 for the 4k coding).
      const std::uint8_t buffer = c.coding == sim::TavroCoding::FourK ? 0 : 128;
      write("tavro_audio", std::string(r.name) + "_pcm_" + c.name,
            cat({0, c.codingByte, 0, 0, 0, 0, buffer}, samplesBytes(samples)));
    }
  }
  // The Bluetooth reader: the same frames notified 20 bytes at a time.
  const std::vector<Reply> bluetooth = {
      {"ksn", sim::TavroAudioReader::replyFrame(0x02, 0x00, 0x00, ksn)},
      {"stripe",
       sim::TavroAudioReader::replyFrame(0x02, 0x93, 0x00, record(reader_card_records::kTavroBluetoothStripe, true))},
      {"chip", sim::TavroAudioReader::replyFrame(0x02, 0xA0, 0x00, record(reader_card_records::kTavroBluetoothChip, true))},
  };
  for (const Reply& r : bluetooth) {
    for (std::uint8_t layout : {0x00, 0x01}) {
      Bytes seed = {layout, 0};
      for (std::size_t at = 0; at < r.frame.size(); at += 20) {
        const std::size_t n = std::min<std::size_t>(20, r.frame.size() - at);
        seed.push_back(static_cast<std::uint8_t>(n));
        seed.insert(seed.end(), r.frame.begin() + static_cast<std::ptrdiff_t>(at),
                    r.frame.begin() + static_cast<std::ptrdiff_t>(at + n));
      }
      write("tavro_ble", std::string(r.name) + (layout ? "_second_layout" : ""), seed);
    }
  }
  // The Bluetooth reader's own replies, read back: class (little-endian),
  // sub-command, status, data.
  write("tavro_ble", "ksn_simulated", cat({0x80, 0, 0x02, 0x00, 0x00, 0x00}, ksn));
  write("tavro_ble", "stripe_simulated",
        cat({0x80, 0, 0x02, 0x00, 0x93, 0x00}, record(reader_card_records::kTavroBluetoothStripe, true)));
}

// ---- The payment server and the application ----

std::string formEncoded(const std::string& value) {
  std::string out;
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// Fields as fuzz::forEachField reads them.
Bytes fieldBytes(const std::vector<std::pair<std::string, std::string>>& fields) {
  Bytes out;
  for (const auto& [name, value] : fields) {
    const Bytes nameBytes = fuzz::fieldNameBytes(name);
    out.push_back(static_cast<std::uint8_t>(nameBytes.size()));
    out = cat(out, nameBytes);
    out.push_back(static_cast<std::uint8_t>(value.size()));
    out = cat(out, text(value));
  }
  return out;
}

// The server's actions, as its registry lists them.
constexpr std::string_view kServerActions[] = {
#include "payserver_action_names.inc"
};

// A request of the application to the server's actions: the action's
// place among the server's, the session (0 none, 1 the first user, 2 the
// other), the fields.
struct ActionRequest {
  const char* name;
  std::string_view action;
  std::uint8_t session;
  std::vector<std::pair<std::string, std::string>> fields;
};

void actionSeeds() {
  const std::string mobile(fuzz::kRequestMobile);
  const ActionRequest requests[] = {
      {"login", "UserLogin", 0, {{"mobileNo", mobile}, {"password", "demo123"}, {"encodetype", "userpassword"}}},
      {"wrong_password", "UserLogin", 0, {{"mobileNo", mobile}, {"password", "nope"}, {"encodetype", "userpassword"}}},
      {"user_info", "UserInfoQuery", 1, {{"mobileNo", mobile}, {"transType", "01"}}},
      {"balance", "TivoxAcctEnquiry", 1, {{"mobileNo", mobile}}},
      {"order", "RequestOrder", 1,
       {{"merchantId", "0001000001"}, {"productId", "0000000000"}, {"orderAmt", "1500"}, {"orderDesc", "demo"},
        {"orderRemark", "demo"}, {"mobileNo", mobile}, {"payTool", "01"}}},
      {"card_pay", "TivoxCardPay", 1,
       {{"mobileNo", mobile}, {"merchantId", "0001000001"}, {"productId", "0000000000"}, {"orderId", "1"},
        {"orderAmt", "1500"}, {"cardInfo", "FB0010" + std::string(32, '0')}, {"cardPassword", "123456"},
        {"encodetype", "cardpassword"}, {"cardNo", "6222020000000000"}}},
      {"code", "GetMobileMac", 0, {{"mobileNo", mobile}, {"appType", "UserRegister"}}},
      {"notice", "GetPublicNotice", 2, {}},
      {"update", "ClientUpdate2", 0, {{"clientVersion", "2.1.0"}}},
      {"new_password", "UserUpdatePwd", 1,
       {{"mobileNo", mobile}, {"password", "demo123"}, {"newPassword", "demo789"}, {"encodetype", "userpassword"}}},
      {"withdraw", "TivoxCash", 1,
       {{"mobileNo", mobile}, {"cashAmt", "100"}, {"cardIdx", "1"}, {"cardTag", "0"}, {"cashType", "0"}, {"mobileMac", "123456"}}},
      {"card_list", "GetBankCardList2", 2, {{"mobileNo", "13900139000"}, {"bindType", "0"}}},
      {"register", "UserRegister", 0, {{"mobileNo", "13700137000"}, {"userName", "李四"}, {"certType", "01"}}},
      {"shop_query", "QKCommodityQuery", 1, {{"mobileNo", mobile}, {"flag", "0"}}},
  };
  for (const ActionRequest& r : requests) {
    const auto at = std::find(std::begin(kServerActions), std::end(kServerActions), r.action);
    if (at == std::end(kServerActions)) {
      std::fprintf(stderr, "make_seeds: the server has no action %s\n", std::string(r.action).c_str());
      continue;
    }
    const auto place = static_cast<std::uint8_t>(at - std::begin(kServerActions));
    write("payserver_actions", r.name, cat({0, place, r.session}, fieldBytes(r.fields)));
    // The round trip of the envelope: the action's name, the session, the
    // fields (those the application writes as given).
    if (r.fields.end() == std::find_if(r.fields.begin(), r.fields.end(),
                                       [](const auto& f) { return f.first == "encodetype"; })) {
      const Bytes action = fuzz::fieldNameBytes(r.action);
      write("pay_round_trips", std::string("envelope_") + r.name,
            cat(cat({0, static_cast<std::uint8_t>(action.size())}, action),
                cat({r.session}, fieldBytes(r.fields))));
    }
  }
}

// The round trip of an answer: its action, code and text, its fields.
Bytes answerRoundTrip(const payserver::Answer& answer) {
  const Bytes action = fuzz::fieldNameBytes(answer.action);
  Bytes out = cat({1, static_cast<std::uint8_t>(action.size())}, action);
  out.push_back(static_cast<std::uint8_t>(answer.respCode.size()));
  out = cat(out, text(answer.respCode));
  out.push_back(static_cast<std::uint8_t>(answer.respDesc.size()));
  out = cat(out, text(answer.respDesc));
  return cat(out, fieldBytes(answer.fields));
}

void serverSeeds() {
  EnvelopeInputs in = fuzz::requestInputs();
  in.encryptPassword = [](const std::string&) { return std::string(256, 'A'); };
  in.encryptCardPin = [](const std::string&) { return std::string(256, 'B'); };
  const struct {
    const char* name;
    platform::Value params;
  } requests[] = {
      {"request_order", {{"application", "RequestOrder"}, {"merchantId", "0001000001"}, {"productId", "0000000000"},
                         {"orderAmt", "1500"}, {"orderDesc", "demo"}}},
      {"user_login", {{"application", "UserLogin"}, {"mobileNo", "13800138000"}, {"password", "demo123"},
                      {"encodetype", "password"}}},
      {"shop_query", {{"application", "QkCommodityQuery"},
                      {"parameter", "{\"pageNo\":\"1\",\"sign\":\"00\",\"signKeys\":\"pageNo\"}"}}},
  };
  for (const auto& r : requests) {
    auto built = buildEnvelope(r.params, in);
    const auto* envelope = std::get_if<Envelope>(&built);
    if (!envelope) {
      std::fprintf(stderr, "make_seeds: no envelope for %s\n", r.name);
      continue;
    }
    write("payserver_requests", std::string(r.name) + "_form", cat({0}, text("requestXml=" + formEncoded(envelope->text))));
    write("payserver_requests", std::string(r.name) + "_envelope", cat({1}, text(envelope->text)));
    write("payserver_actions", std::string(r.name) + "_sent", cat({1}, text(envelope->text)));
    if (std::string_view(r.name) != "request_order") continue;
    // Markup the app never writes, which the server counts with the
    // elements as it reads a request ahead: after the XML declaration (not
    // counted), a comment, a processing instruction and a CDATA section in
    // a field, and then more comments than the server takes.
    const std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + envelope->text;
    write("payserver_requests", "request_order_declared", cat({1}, text(declared)));
    std::string marked = declared;
    marked.insert(marked.find("</orderDesc>"), "<!-- c --><?p i?><![CDATA[<d>]]>");
    write("payserver_requests", "request_order_marked", cat({1}, text(marked)));
    std::string commented = envelope->text;
    std::string comments;
    for (int i = 0; i < 1000; ++i) comments += "<!---->";
    commented.insert(commented.find("<sign>"), comments);
    write("payserver_requests", "request_order_commented", cat({1}, text(commented)));
  }

  payserver::Answer login{"UserLogin", "0000", "登录成功", {{"mobileNo", "13800138000"}, {"token", "0123456789ABCDEF"}}, ""};
  payserver::Answer refused{"RequestOrder", "0001", "登录超时,请重新登录", {}, ""};
  payserver::Answer json{"GetUserInstruction", "0000", "成功", {{"dataType", "json"}},
                         "{\"list\":[{\"title\":\"说明\",\"content\":\"内容\"}],\"total\":\"1\"}"};
  write("pay_answers", "login_utf8", cat({1}, text(payserver::serializeAnswer(login))));
  write("pay_round_trips", "answer_login", answerRoundTrip(login));
  write("pay_round_trips", "answer_refused", answerRoundTrip(refused));
  write("pay_answers", "session_ended", cat({0}, text(payserver::serializeAnswer(refused))));
  write("pay_answers", "json_data", cat({1}, text(payserver::serializeAnswer(json))));
  write("pay_answers", "shop_data",
        cat({1}, text("<?xml version=\"1.0\" encoding=\"UTF-8\"?><RLPay application=\"MallGoodsList.Rsp\"><respCode>0000"
                      "</respCode><respDesc>成功</respDesc><data>&lt;root&gt;&lt;result code=\"0\"/&gt;&lt;body&gt;"
                      "&lt;item id=\"1\" name=\"茶\"/&gt;&lt;/body&gt;&lt;/root&gt;</data></RLPay>")));

  const std::string urls[] = {
      std::string("orinpay://shop.example/pay?merchantId=0001000001&merchantName=%E6%BC%94%E7%A4%BA%E5%95%86%E5%BA%97") +
          "&productId=0000000000&orderAmt=1500&orderDesc=demo",
      "orinpaysdk://shop.example/pay?product_id=0000000001&total_fee=1500&out_trade_no=T20240506001&memo=demo",
      "orinpaysdk://shop.example/pay?product_id=0000000001&total_fee=15.5&memo=a%26b%3Dc%2B%20d%25",
  };
  int index = 0;
  for (const std::string& url : urls) {
    write("pay_urls", "url_" + std::to_string(index), cat({static_cast<std::uint8_t>(index == 0 ? 1 : 0)}, text(url)));
    ++index;
  }
}

// ---- The journal of payments in doubt ----

// The entries the app writes for a card payment in doubt, a withdrawal in
// doubt and a payment settled but not yet told (its outcome with it), and
// the card payment's entry with a byte of its body changed and cut short:
// each seed is the length of the file name, the name and the content.
void journalSeeds() {
  PaymentInDoubt card;
  card.action = "TivoxCardPay";
  card.payer = "13800138000";
  card.merchantId = "0001000001";
  card.orderId = "2026121500000001";
  card.transLogNo = "000005";
  card.merchantName = "演示商户";
  card.amount = 2050;
  card.payType = "0000000";
  card.timeout = 60;
  PaymentInDoubt withdrawal;
  withdrawal.action = "TivoxCash";
  withdrawal.payer = "13800138000";
  withdrawal.merchantId = "0009000001";
  withdrawal.transLogNo = "000006";
  withdrawal.firstSentAt = "20261215052448";
  withdrawal.amount = 10000;
  PaymentInDoubt settled = card;
  settled.orderId = "2026121500000002";
  settled.transLogNo = "000007";
  const PaymentOutcome paid{true, "交易成功", platform::Value::object()};
  auto entry = [](const PaymentInDoubt& p, const std::string& content) {
    const std::string name = PaymentJournal::fileName(p);
    return cat({static_cast<std::uint8_t>(name.size())}, text(name + content));
  };
  const std::string cardContent = PaymentJournal::contentOf(card, std::nullopt);
  write("payment_journal", "card_payment", entry(card, cardContent));
  write("payment_journal", "withdrawal", entry(withdrawal, PaymentJournal::contentOf(withdrawal, std::nullopt)));
  write("payment_journal", "settled_card_payment", entry(settled, PaymentJournal::contentOf(settled, paid)));
  std::string damaged = cardContent;
  const std::size_t body = damaged.find('\n') + 1;
  damaged[body + (damaged.size() - body) / 2] ^= 0x01;
  write("payment_journal", "card_payment_damaged", entry(card, damaged));
  write("payment_journal", "card_payment_cut_short", entry(card, cardContent.substr(0, cardContent.size() / 2)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FUZZ-DIRECTORY\n", argv[0]);
    return 2;
  }
  gRoot = argv[1];
  platform::setLogLevel(platform::LogLevel::Off);
  terminalSeeds();
  {
    platform::TestEnvironment env;
    platform::setLogLevel(platform::LogLevel::Off);
    emvSeeds();
    oldAudioSeeds();
    oldPadSeeds();
    swiperSeeds();
    tavroSeeds();
    serverSeeds();
    actionSeeds();
  }
  journalSeeds();
  std::printf("%d seeds written under %s\n", gWritten, gRoot.c_str());
  return 0;
}
