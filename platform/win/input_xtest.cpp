// The key lookup of characters on a real X server (run under xvfb-run), with keys of the
// server's map changed by another client while the program runs: a byte of a UTF-8 character
// is no character of its own, and a whole character finds the key that types it now.
#include "platform/win/input.h"

#include "platform/win/otherclient_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr unsigned long kKeysymX = 0x78;       // x
constexpr unsigned long kKeysym3 = 0x33;       // 3
constexpr unsigned long kKeysymAtilde = 0xC3;  // the Latin-1 letter that UTF-8 lead bytes read as
constexpr unsigned long kKeysymSection = 0xA7; // the section sign, Shift and 3 on a German map

// Puts keys back as they were when the test ends, whatever it found.
class KeyMapChange {
  public:
    explicit KeyMapChange(qm::win::test::OtherClient& client) : client_(client) {}
    ~KeyMapChange() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            client_.SetKeyLevels(it->first, it->second);
    }
    void Set(unsigned code, const std::vector<unsigned long>& levels) {
        saved_.push_back({code, client_.KeyLevels(code)});
        client_.SetKeyLevels(code, levels);
    }

  private:
    qm::win::test::OtherClient& client_;
    std::vector<std::pair<unsigned, std::vector<unsigned long>>> saved_;
};

// The map is changed after this process has already looked a key up, as when the user chooses
// another layout while the program runs: the lookups after it see the changed map.
TEST(KeyScanOnX, AByteOfAUtf8CharacterIsNoKeyAndTheWholeCharacterFindsItsKey) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    qm::win::test::OtherClient other;
    const unsigned x = other.KeyCodeOf(kKeysymX);
    const unsigned three = other.KeyCodeOf(kKeysym3);
    ASSERT_NE(0u, x);
    ASSERT_NE(0u, three);
    ASSERT_EQ(-1, VkKeyScanW(0xC3)) << "the server's own map has no key for it";
    ASSERT_EQ('X', VkKeyScanW(u'x'));
    KeyMapChange change(other);
    change.Set(x, {kKeysymX, kKeysymAtilde});
    change.Set(three, {kKeysym3, kKeysymSection});

    struct Case {
        const char* what;
        SHORT scan;
        SHORT expected;
    } cases[] = {
        // "é" is C3 A9 and "§" is C2 A7 in UTF-8: no byte of them is a character.
        {"the lead byte C3", VkKeyScanA('\xC3'), -1},
        {"the byte A7", VkKeyScanA('\xA7'), -1},
        {"the byte A9", VkKeyScanA('\xA9'), -1},
        {"x", VkKeyScanA('x'), 'X'},
        {"the character C3", VkKeyScanW(0xC3), 0x100 | 'X'},
        {"the section sign", VkKeyScanW(0xA7), 0x100 | '3'},
        {"e acute, on no key", VkKeyScanW(0xE9), -1},
        {"the euro sign, on no key", VkKeyScanW(0x20AC), -1},
        {"x as a wide character", VkKeyScanW(u'x'), 'X'},
        {"a line feed", VkKeyScanW(u'\n'), VK_RETURN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.scan) << c.what;
}

} // namespace
