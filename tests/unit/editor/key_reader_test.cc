// The key reader, fed with synthesised console events: extended keys,
// codes typed as Alt + keypad digits, and the codes the modifiers give.
#include "textio/key_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/unit/editor/fake_console.h"
#include "tests/unit/editor/started_console.h"

namespace {

using fake::Press;
using fake::ScanOf;
using fake::Type;
using support::KeyInputRecord;

constexpr std::uint32_t leftAlt = platform::LEFT_ALT_PRESSED;

class KeyReaderTest : public StartedConsole {};

TEST_F(KeyReaderTest, AnExtendedKeyIsAZeroThenItsCode) {
  Press(platform::VK_LEFT, platform::scanLeft, 0, platform::ENHANCED_KEY);
  Type("k");
  EXPECT_TRUE(PollKey());
  EXPECT_EQ(NextKey(), 0);
  EXPECT_TRUE(PollKey()) << "the code waits in pendingKey";
  EXPECT_EQ(NextKey(), platform::scanLeft);
  EXPECT_EQ(NextKey(), 'k');
  EXPECT_FALSE(PollKey());
}

TEST_F(KeyReaderTest, AnAltCodeIsDeliveredWhenAltIsReleased) {
  fake::QueueRaw(
      KeyInputRecord(true, platform::VK_MENU, platform::scanAlt, 0, leftAlt));
  Press(platform::VK_NUMPAD0 + 6, platform::scanKeypadDigit[6], 0, leftAlt);
  EXPECT_FALSE(PollKey());
  EXPECT_TRUE(keyReader.altCodeActive);
  EXPECT_EQ(keyReader.altCode, 6);
  fake::QueueRaw(
      KeyInputRecord(false, platform::VK_MENU, platform::scanAlt, 0, 0));
  EXPECT_TRUE(PollKey());
  EXPECT_EQ(NextKey(), 6);
  EXPECT_FALSE(keyReader.altCodeActive);
  EXPECT_EQ(keyReader.altCode, 0);
}

// The codes of the six keys the editor acts on, with each modifier.
TEST(ExtendedKeyCode, MovesKeysByTheFirstModifierHeld) {
  constexpr std::uint8_t alt = platform::LEFT_ALT_PRESSED;
  constexpr std::uint8_t altRight = platform::RIGHT_ALT_PRESSED;
  constexpr std::uint8_t ctrl = platform::LEFT_CTRL_PRESSED;
  constexpr std::uint8_t ctrlRight = platform::RIGHT_CTRL_PRESSED;
  constexpr std::uint8_t shiftKey = platform::SHIFT_PRESSED;
  const std::vector<std::uint8_t> editingCodes = {
      platform::scanEnter, platform::scanKeypadDivide, platform::scanHome,
      platform::scanLeft,  platform::scanRight,        platform::scanEnd};
  const std::vector<std::uint8_t> enter = {platform::scanEnter};
  struct Row {
    const char* name;
    std::uint8_t state;
    std::vector<std::uint8_t> unmoved;  // of the six
  };
  const Row rows[] = {
      {"none", 0, editingCodes},
      {"Shift", shiftKey, editingCodes},
      {"left Ctrl", ctrl, enter},
      {"right Ctrl", ctrlRight, enter},
      {"Ctrl and Shift", ctrl | shiftKey, enter},
      {"left Alt", alt, {}},
      {"right Alt", altRight, {}},
      {"Alt and Ctrl", alt | ctrl, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (std::uint8_t scan : editingCodes) {
      bool unmoved = std::find(row.unmoved.begin(), row.unmoved.end(), scan) !=
                     row.unmoved.end();
      EXPECT_EQ(ExtendedKeyCode(scan, row.state) == scan, unmoved)
          << "scan " << int(scan);
    }
    // A moved code is never one of the six.
    for (int scan = 0; scan < 256; ++scan) {
      std::uint8_t code =
          ExtendedKeyCode(static_cast<std::uint8_t>(scan), row.state);
      if (code == scan) continue;
      for (std::uint8_t editing : editingCodes) {
        EXPECT_NE(code, editing) << "scan " << scan;
      }
    }
  }
  // F11 and F12 have codes of their own even with nothing held; the
  // function keys move with every modifier.
  EXPECT_EQ(ExtendedKeyCode(platform::scanF11, 0), 133);
  EXPECT_EQ(ExtendedKeyCode(platform::scanF12, 0), 134);
  EXPECT_EQ(ExtendedKeyCode(platform::scanF1, 0), platform::scanF1);
  for (std::uint8_t state : {alt, ctrl, shiftKey}) {
    for (std::uint8_t scan : {platform::scanF1, platform::scanF10,
                              platform::scanF11, platform::scanF12}) {
      EXPECT_NE(ExtendedKeyCode(scan, state), scan);
    }
  }
  // Alt moves the digit row and Enter; Ctrl moves Tab and keypad "*".
  auto scanOfOne = static_cast<std::uint8_t>(ScanOf('1'));
  EXPECT_NE(ExtendedKeyCode(scanOfOne, alt), scanOfOne);
  EXPECT_NE(ExtendedKeyCode(platform::scanTab, ctrl), platform::scanTab);
  EXPECT_NE(ExtendedKeyCode(platform::scanKeypadMultiply, ctrl),
            platform::scanKeypadMultiply);
  // Letters stay with Alt.
  auto scanOfA = static_cast<std::uint8_t>(ScanOf('a'));
  EXPECT_EQ(ExtendedKeyCode(scanOfA, alt), scanOfA);
}

}  // namespace
