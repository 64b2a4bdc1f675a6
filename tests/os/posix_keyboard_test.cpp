/*
 * Types keys into the master side of a pseudo-terminal and checks what the keyboard under test
 * answers on the slave side, what it leaves unread there and what mode it puts the terminal in.
 * Pipes take the terminal's place where input or output must not be a terminal, and -1 is passed
 * for a direction a test does not use. Every keyboard and mode is declared after its terminal
 * pair, so it is destroyed first and can put the settings back while the pair still exists. The
 * terminal mode is partly process-wide: its static calls take no object, and of two modes alive at
 * once only the first is in charge.
 */
#include "os/posix_keyboard.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "os/terminal_mode.h"
#include "support/fakes.h"
#include "support/pty_pair.h"

namespace quillfern {
namespace {

using testing::attributesOf;
using testing::FakeInterrupts;
using testing::PtyPair;
using testing::readUntil;
using testing::sameAttributes;
using testing::writeAll;

constexpr char kShowCursorResetColours[] = "\x1b[?25h\x1b[0m";
// Expected only after a continue, and only if the display had hidden the cursor before the
// suspend.
constexpr char kHideCursor[] = "\x1b[?25l";

void expectRawKeys(const termios& attributes) {
    EXPECT_EQ(attributes.c_lflag & ECHO, 0u);
    EXPECT_EQ(attributes.c_lflag & ICANON, 0u);
    EXPECT_NE(attributes.c_lflag & ISIG, 0u) << "Ctrl-C and Ctrl-Z must still raise signals";
    EXPECT_EQ(attributes.c_iflag & ICRNL, 0u) << "Enter must arrive as 13";
    // VMIN 1 with VTIME 0 makes a read wait for at least one byte with no time limit, so a single
    // key is delivered without a line end.
    EXPECT_EQ(attributes.c_cc[VMIN], 1);
    EXPECT_EQ(attributes.c_cc[VTIME], 0);
}

// Settings no terminal starts with, so that restoring a default instead of
// what was found shows.
void setUnusualAttributes(int fd) {
    // Starting from the current settings changes just the three fields below and keeps the rest
    // valid for tcsetattr.
    termios unusual = attributesOf(fd);
    unusual.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    // Both values differ from the 0 and 1 that raw keys need, so a restore that forgot either of
    // them would fail the comparison.
    unusual.c_cc[VTIME] = 3;
    unusual.c_cc[VMIN] = 4;
    ::tcsetattr(fd, TCSANOW, &unusual);
}

struct TypedKey {
    const char* typed;
    std::uint8_t answer;
};

TEST(PosixKeyboard, AnswersTheFirstByteOfEachKeyAndDropsTheRest) {
    PtyPair pty;
    ASSERT_TRUE(pty.open());
    FakeInterrupts interrupts;
    PosixKeyboard keyboard(interrupts, pty.slave, -1);

    // Typed one after another: each answer shows that nothing of the key
    // before it was left over.
    const std::vector<TypedKey> keys{
        {"\r", kEnterKey},
        {"y", 'y'},
        {"\x1b[A", kEscapeKey},
        {"n", 'n'},
        {"\x1bOP", kEscapeKey},
        {"\x1b[6~", kEscapeKey},
        {"Y", 'Y'},
        {"\x1b", kEscapeKey},
        {"\r", kEnterKey},
    };
    // The next key is written only after the last one was answered, so the lone ESC has no bytes
    // behind it that could pass for the rest of a sequence.
    for (const TypedKey& key : keys) {
        writeAll(pty.master, key.typed);
        EXPECT_EQ(keyboard.readKey(), std::optional<std::uint8_t>(key.answer))
            << "typed " << ::testing::PrintToString(std::string(key.typed));
    }
}

// Keys typed before the question, in one go, answer it and the questions
// after it in turn, as the DOS keyboard buffer kept them; of a key that
// sends a sequence only its ESC is kept.
TEST(PosixKeyboard, KeysTypedAheadAnswerTheQuestionsInTurn) {
    PtyPair pty;
    ASSERT_TRUE(pty.open());
    FakeInterrupts interrupts;
    PosixKeyboard keyboard(interrupts, pty.slave, -1);
    // In the second case the sequence ends at 'A', so the five bytes ESC [ A y CR give three
    // answers: ESC, 'y' and Enter. One keyboard serves all the cases, so a byte left over from one
    // would answer the next wrongly.
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"y3", {'y', '3'}},
        {"\x1b[Ay\r", {kEscapeKey, 'y', kEnterKey}},
        {"\x1bOPn\x1b[6~Y", {kEscapeKey, 'n', kEscapeKey, 'Y'}},
    };
    for (const auto& [typed, answers] : cases) {
        writeAll(pty.master, typed);
        for (std::uint8_t answer : answers) {
            EXPECT_EQ(keyboard.readKey(), std::optional<std::uint8_t>(answer))
                << "typed " << ::testing::PrintToString(std::string(typed));
        }
    }
}

// The keyboard takes no byte more than the answer needs: what was typed
// after it stays in the terminal for whoever reads next, the shell after
// the run. Of a key that sends a sequence, the whole sequence is taken.
TEST(PosixKeyboard, KeysTheRunDoesNotTakeStayInTheTerminal) {
    // The last case has a second '[' that belongs to the key. Taking it for the final byte of the
    // sequence would leave "Aq" instead of "q".
    const std::pair<const char*, const char*> cases[] = {
        {"yabc\r", "abc\r"}, {"\x1b[Aq", "q"},  {"\x1b[1;5Dq", "q"},
        {"\x1bOPq", "q"},    {"\x1b[[Aq", "q"},
    };
    for (const auto& [typed, left] : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(typed)));
        PtyPair pty;
        ASSERT_TRUE(pty.open());
        FakeInterrupts interrupts;
        PosixKeyboard keyboard(interrupts, pty.slave, -1);
        writeAll(pty.master, typed);
        pollfd waiting{pty.slave, POLLIN, 0};
        ASSERT_EQ(::poll(&waiting, 1, 2000), 1);
        EXPECT_EQ(keyboard.readKey(), std::optional<std::uint8_t>(typed[0] == 'y' ? 'y' : 27));
        std::string rest;
        char byte = 0;
        // Reads past the keyboard, straight from the terminal, until 100 ms pass with nothing. The
        // keyboard must still be alive here: its raw mode is what lets "q" be read without a line
        // end and keeps the CR of "abc\r" from becoming a newline.
        while (::poll(&waiting, 1, 100) == 1 && ::read(pty.slave, &byte, 1) == 1) {
            rest.push_back(byte);
        }
        EXPECT_EQ(rest, left);
    }
}

// Keys typed while the shell still had the terminal, before the raw-key
// mode was set, are not flushed away by setting it.
TEST(PosixKeyboard, KeysTypedBeforeTheRawModeAreKept) {
    PtyPair pty;
    ASSERT_TRUE(pty.open());
    writeAll(pty.master, "y3");
    // The line discipline has taken them (and echoed them) before the
    // keyboard starts.
    EXPECT_EQ(readUntil(pty.master, "y3"), "y3");
    FakeInterrupts interrupts;
    PosixKeyboard keyboard(interrupts, pty.slave, -1);
    expectRawKeys(attributesOf(pty.slave));
    pollfd waiting{pty.slave, POLLIN, 0};
    // The time limit turns lost keys into a failure here; readKey would go on waiting for them.
    ASSERT_EQ(::poll(&waiting, 1, 2000), 1) << "the keys were flushed with the mode change";
    EXPECT_EQ(keyboard.readKey(), std::optional<std::uint8_t>('y'));
    EXPECT_EQ(keyboard.readKey(), std::optional<std::uint8_t>('3'));
}

// An interrupt wins over a key typed ahead, which stays for later.
TEST(PosixKeyboard, APendingInterruptComesBeforeAKeyTypedAhead) {
    PtyPair pty;
    ASSERT_TRUE(pty.open());
    FakeInterrupts interrupts;
    PosixKeyboard keyboard(interrupts, pty.slave, -1);
    writeAll(pty.master, "yn");
    ASSERT_EQ(keyboard.readKey(), std::optional<std::uint8_t>('y'));
    // The 'n' was written together with the 'y', so a readKey that looked at the terminal before
    // the interrupt would answer 'n'.
    interrupts.raise(SIGINT);
    EXPECT_EQ(keyboard.readKey(), std::nullopt);
}

// Bytes another reader of the terminal took are kept as keys.
TEST(PosixKeyboard, KeysHandedOverByTheDisplayAnswerFirst) {
    PtyPair pty;
    ASSERT_TRUE(pty.open());
    FakeInterrupts interrupts;
    PosixKeyboard keyboard(interrupts, pty.slave, -1);
    const std::string handed = "\x1b[Bq";
    keyboard.keepTypedAhead(
        std::span(reinterpret_cast<const std::uint8_t*>(handed.data()), handed.size()));
    // Although this key is in the terminal before the first readKey, it comes third: the handed
    // bytes go first, cut down like typed ones, so ESC [ B gives one ESC and then 'q' follows.
    writeAll(pty.master, "y");
    EXPECT_EQ(keyboard.readKey(), std::optional<std::uint8_t>(kEscapeKey));
    EXPECT_EQ(keyboard.readKey(), std::optional<std::uint8_t>('q'));
    EXPECT_EQ(keyboard.readKey(), std::optional<std::uint8_t>('y'));
}

TEST(PosixKeyboard, EchoesNothingWhileReading) {
    PtyPair pty;
    ASSERT_TRUE(pty.open());
    FakeInterrupts interrupts;
    PosixKeyboard keyboard(interrupts, pty.slave, -1);

    writeAll(pty.master, "y");
    ASSERT_EQ(keyboard.readKey(), std::optional<std::uint8_t>('y'));
    // An echo would reach the master before anything written after the key
    // was read.
    writeAll(pty.slave, "#");
    // readUntil returns all that came up to the marker, so an echoed key would show as "y#".
    EXPECT_EQ(readUntil(pty.master, "#"), "#");
}

TEST(PosixKeyboard, ReadsOtherInputOneByteAKeyAndEndsWithEsc) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    writeAll(ends[1], "yn\n\rq");
    ::close(ends[1]);
    FakeInterrupts interrupts;
    PosixKeyboard keyboard(interrupts, ends[0], -1);

    std::vector<std::optional<std::uint8_t>> answers;
    // Seven calls for five bytes: the write end is closed, so the sixth and seventh meet the end
    // of the input, and each must answer ESC rather than wait. Newline and CR both count as Enter
    // here.
    for (int i = 0; i < 7; ++i) {
        answers.push_back(keyboard.readKey());
    }
    const std::vector<std::optional<std::uint8_t>> expected{'y', 'n',        kEnterKey, kEnterKey,
                                                            'q', kEscapeKey, kEscapeKey};
    EXPECT_EQ(answers, expected);
    ::close(ends[0]);
}

TEST(PosixKeyboard, PendingInterruptAnswersNothingAndLeavesTheKeyUnread) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    writeAll(ends[1], "y");
    FakeInterrupts interrupts;
    interrupts.raise(SIGINT);
    PosixKeyboard keyboard(interrupts, ends[0], -1);

    EXPECT_EQ(keyboard.readKey(), std::nullopt);
    char left = 0;
    // Reads the pipe directly, because a key taken into the keyboard's own store would also be
    // lost to the next reader.
    EXPECT_EQ(::read(ends[0], &left, 1), 1);
    EXPECT_EQ(left, 'y');
    ::close(ends[0]);
    ::close(ends[1]);
}

int otherSignals = 0;
void countOtherSignal(int) { ++otherSignals; }

TEST(PosixKeyboard, OtherSignalsDoNotEndTheWait) {
    PtyPair pty;
    ASSERT_TRUE(pty.open());
    struct sigaction counting {};
    // A handler is needed because the default action of SIGUSR1 ends the process. With no
    // SA_RESTART in the flags, the signal breaks off a blocked call, and readKey has to take up
    // the wait again itself.
    counting.sa_handler = countOtherSignal;
    sigemptyset(&counting.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &counting, &previous), 0);
    FakeInterrupts interrupts;
    PosixKeyboard keyboard(interrupts, pty.slave, -1);
    otherSignals = 0;

    // The pauses only let the wait begin; the answer is the same whenever
    // the signal lands.
    const pthread_t reader = pthread_self();
    // The signal is aimed at the thread that calls readKey, since one sent to the whole process
    // could be delivered to this helper thread and leave the wait undisturbed.
    std::thread typist([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pthread_kill(reader, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        writeAll(pty.master, "y");
    });
    const std::optional<std::uint8_t> key = keyboard.readKey();
    typist.join();
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_EQ(key, std::optional<std::uint8_t>('y'));
    // Shows that the signal really arrived, without which the right key would prove nothing.
    EXPECT_EQ(otherSignals, 1);
}

TEST(TerminalMode, AppliesRawKeysAndRestoresTheTerminalExactly) {
    PtyPair pty;
    ASSERT_TRUE(pty.open());
    setUnusualAttributes(pty.slave);
    // Taken after the unusual settings are in place, so it is these the destructor must bring
    // back, not the ones the pair opened with.
    const termios before = attributesOf(pty.slave);
    {
        FakeInterrupts interrupts;
        PosixKeyboard keyboard(interrupts, pty.slave, -1);
        expectRawKeys(attributesOf(pty.slave));
    }
    EXPECT_TRUE(sameAttributes(attributesOf(pty.slave), before));
}

TEST(TerminalMode, ASecondModeLeavesTheFirstOneInCharge) {
    PtyPair pty;
    ASSERT_TRUE(pty.open());
    const termios before = attributesOf(pty.slave);
    {
        TerminalMode outer(pty.slave, -1);
        {
            TerminalMode inner(pty.slave, -1);
            EXPECT_FALSE(inner.rawInput());
        }
        // Checked once the inner mode is gone: its destructor must not restore anything while the
        // outer one still needs raw keys.
        expectRawKeys(attributesOf(pty.slave));
    }
    EXPECT_TRUE(sameAttributes(attributesOf(pty.slave), before));
}

TEST(TerminalMode, ShowsTheCursorAndResetsColoursOnATerminalOnly) {
    PtyPair pty;
    ASSERT_TRUE(pty.open());
    { TerminalMode mode(-1, pty.slave); }
    // The marker bounds the read, so output that is missing or extra shows as a wrong string
    // before the "#".
    writeAll(pty.slave, "#");
    EXPECT_EQ(readUntil(pty.master, "#"), std::string(kShowCursorResetColours) + "#");

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    { TerminalMode mode(-1, ends[1]); }
    writeAll(ends[1], "#");
    // A bare "#" means that the mode wrote no control sequence into the pipe, where it would end
    // up in redirected output.
    EXPECT_EQ(readUntil(ends[0], "#"), "#");
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(TerminalMode, LeavesForASuspendAndComesBackAsTheDisplayLeftIt) {
    PtyPair pty;
    ASSERT_TRUE(pty.open());
    setUnusualAttributes(pty.slave);
    const termios before = attributesOf(pty.slave);
    TerminalMode mode(pty.slave, pty.slave);
    ASSERT_TRUE(mode.rawInput());
    EXPECT_FALSE(TerminalMode::takeRepaintRequest());

    struct Round {
        bool cursorHidden;
        const char* afterContinue;
    };
    // Leaving shows the cursor in both rounds, so coming back has to rely on the state set
    // beforehand: hidden gives "\x1b[?25l#" at the master, shown gives just "#". The second round
    // also proves that one mode can be suspended more than once.
    for (const Round round : {Round{true, kHideCursor}, Round{false, ""}}) {
        TerminalMode::setCursorHidden(round.cursorHidden);
        TerminalMode::leaveForSuspend();
        EXPECT_TRUE(sameAttributes(attributesOf(pty.slave), before));
        writeAll(pty.slave, "#");
        EXPECT_EQ(readUntil(pty.master, "#"), std::string(kShowCursorResetColours) + "#");

        TerminalMode::reenterAfterContinue();
        expectRawKeys(attributesOf(pty.slave));
        writeAll(pty.slave, "#");
        EXPECT_EQ(readUntil(pty.master, "#"), std::string(round.afterContinue) + "#");
        EXPECT_TRUE(TerminalMode::takeRepaintRequest());
        // Taking the request clears it, so one continue leads to one repaint.
        EXPECT_FALSE(TerminalMode::takeRepaintRequest());
    }
}

}  // namespace
}  // namespace quillfern
