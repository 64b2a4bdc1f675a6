/*
 * Turns a tune written as text into a module recipe, and that into the bytes of a module. For each
 * score in kScores, four writers fill one track each of a fresh pattern, reading the text through
 * rowsOf() or tokensOf(). Speed and tempo are then patched into the first pattern, the order list
 * plays the patterns once each in array order, and the instruments are added. Text that a writer
 * cannot read makes exampleTuneRecipe() return nothing and exampleTuneModule() return an empty
 * vector, so a typing slip shows up at run time, not at compile time.
 */
#include "modbuild/example_tune.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "modbuild/sample_synth.h"

namespace quillfern::modbuild {

namespace {

// Sample numbers as they appear in the cells (record number + 1).
enum Instrument : int { kBass = 1, kLead, kKick, kSnare, kHat, kPad };
// Columns of a pattern, counted from 0, unlike the sample numbers above, where 0 means that no
// sample is named.
enum Track : int { kBassTrack = 0, kLeadTrack, kDrumTrack, kPadTrack };

constexpr int kArpeggio = 0x0;
constexpr int kVibrato = 0x4;
constexpr int kSetVolume = 0xC;
// One effect serves two purposes: a value below 0x20 sets the ticks per row, and one from 0x20 up
// sets the beats per minute.
constexpr int kSetSpeed = 0xF;
constexpr std::size_t kRowsPerBar = 16;

// A chord is its root in the lowest octave and the arpeggio that spells it
// (minor 0x37, major 0x47).
struct Chord {
    // Used by two tracks: the pad plays this note itself, and the bass counts its fifth and octave
    // from it.
    std::string_view root;
    // Each hex digit is a distance in semitones above the root, so 0x37 cycles through the root,
    // +3 and +7.
    int arpeggio;
};
constexpr Chord kAm{"A-1", 0x37};
constexpr Chord kDm{"D-1", 0x37};
constexpr Chord kC{"C-1", 0x47};
constexpr Chord kE{"E-1", 0x47};
constexpr Chord kF{"F-1", 0x47};
constexpr Chord kG{"G-1", 0x47};

// One pattern as a tracker shows it, bar by bar. Bass, drums and pad are
// one character a row; the lead is one token a row, blank-separated.
// Bass: R root, F fifth, O octave. Drums: K kick, S/s snare loud/soft,
// H/h hat loud/soft. Pad: X strikes the chord, and the arpeggio runs on the
// rows after it. Everywhere "." holds and "^" silences.
using Bars = std::array<std::string_view, 4>;
// Index i means the same bar in all five arrays. Four bars of sixteen rows make 64, and the
// writers index that text by pattern row, so kRows must not exceed 64.
struct Score {
    std::array<Chord, 4> chords;
    Bars bass;
    Bars lead;
    Bars drums;
    Bars pad;
};

constexpr std::string_view kRest = "................";
constexpr std::string_view kLeadRest = ". . . . . . . . . . . . . . . .";
// Over kAm this plays A-1 on rows 0, 3, 8 and 11, the octave A-2 on rows 6 and 14, and the fifth
// E-2 on row 12.
constexpr std::string_view kGroove = "R..R..O.R..RF.O.";
constexpr std::string_view kBeat = "K.h.S.h.K.KhS.hh";
constexpr std::string_view kFill = "K.h.S.h.K.h.SsSS";
constexpr std::string_view kStrikes = "X.......X.......";

// The position in this array is both the pattern number and the place in the song. The first score
// must not silence the bass or lead on its first row, because setSpeedAndTempo() needs those two
// effect fields empty.
const std::array<Score, 5> kScores = {{
    // Intro: drums and arpeggio, the bass joins halfway.
    {{kAm, kF, kC, kG},
     {kRest, kRest, kGroove, kGroove},
     {kLeadRest, kLeadRest, kLeadRest, kLeadRest},
     {"K.h.K.h.K.h.K.h.", "K.h.K.h.K.h.K.hh", kBeat, kFill},
     {kStrikes, kStrikes, kStrikes, kStrikes}},
    {{kAm, kF, kC, kG},
     {kGroove, kGroove, kGroove, kGroove},
     {"A-2 . . . C-3 . E-3 . D-3 . . . C-3 . . .", "C-3 . . . . . A-2 . C-3 . D-3 . C-3 . A-2 .",
      "G-2 . . . C-3 . . . E-3 . . . G-3 . E-3 .", "D-3 . . . . . . . B-2 . . . D-3 . . ."},
     {kBeat, kBeat, kBeat, kFill},
     {kStrikes, kStrikes, kStrikes, kStrikes}},
    {{kAm, kF, kC, kG},
     {kGroove, kGroove, kGroove, kGroove},
     {"E-3 . . . E-3 . D-3 . E-3 . . . A-3 . . .", "G-3 . F-3 . E-3 . . . C-3 . . . A-2 . . .",
      "C-3 . D-3 . E-3 . . . G-3 . A-3 . G-3 . . .", "B-2 . . . D-3 . . . G-3 . . . F-3 . D-3 ."},
     {kBeat, kBeat, kBeat, kFill},
     {kStrikes, kStrikes, kStrikes, kStrikes}},
    // Bridge: half-time bass, the chord struck on every beat, a snare roll.
    {{kDm, kAm, kF, kE},
     {"R.....R.O.....R.", "R.....R.O.....R.", "R.....R.O.....R.", "R.....R.O...F.O."},
     {"F-3 . . . E-3 . D-3 . A-2 . . . D-3 . . .", "C-3 . . . B-2 . A-2 . E-3 . . . . . . .",
      "F-3 . . . A-3 . . . G-3 . F-3 . E-3 . . .", "G#2 . . . B-2 . . . E-3 . . . G#3 . . ."},
     {"K...S.h.K.K.S.hh", "K...S.h.K.K.S.hh", "K...S.h.K.K.S.hh", "K.h.S.h.SsSsSSSS"},
     {"X...X...X...X...", "X...X...X...X...", "X...X...X...X...", "X...X...X...X..."}},
    // Ending: a cadence on A minor and a last kick, then silence.
    {{kAm, kF, kE, kAm},
     {kGroove, kGroove, kGroove, "R...........^..."},
     {"A-3 . . . G-3 . E-3 . C-3 . . . E-3 . . .", "F-3 . . . E-3 . C-3 . A-2 . . . C-3 . . .",
      "B-2 . . . G#2 . . . B-2 . . . E-3 . D-3 .", "C-3 . B-2 . A-2 . . . . . . . ^ . . ."},
     {kBeat, kBeat, kFill, "K..............."},
     {kStrikes, kStrikes, kStrikes, "X...........^..."}},
}};

// Spacers take up no row, so a bar may be divided for reading: "K.h.|S.h." is still eight rows.
bool isSpacer(char c) { return c == ' ' || c == '|'; }

// Exactly one character a row and sixteen rows a bar, or nothing.
std::optional<std::string> rowsOf(const Bars& bars) {
    std::string rows;
    for (std::string_view bar : bars) {
        std::size_t inBar = 0;
        for (char c : bar) {
            if (!isSpacer(c)) {
                rows.push_back(c);
                ++inBar;
            }
        }
        // Checked bar by bar, so that a short bar cannot be made up by a long one, which would
        // shift every row between them.
        if (inBar != kRowsPerBar) {
            return std::nullopt;
        }
    }
    return rows;
}

// Exactly one token a row and sixteen rows a bar, or nothing.
std::optional<std::vector<std::string_view>> tokensOf(const Bars& bars) {
    // The tokens are views into the score's text, not copies. They stay valid after the return
    // because that text is made of string literals.
    std::vector<std::string_view> tokens;
    for (std::string_view bar : bars) {
        const std::size_t before = tokens.size();
        std::size_t at = 0;
        while (at < bar.size()) {
            if (isSpacer(bar[at])) {
                ++at;
                continue;
            }
            std::size_t end = at;
            while (end < bar.size() && !isSpacer(bar[end])) {
                ++end;
            }
            tokens.push_back(bar.substr(at, end - at));
            at = end;
        }
        if (tokens.size() - before != kRowsPerBar) {
            return std::nullopt;
        }
    }
    return tokens;
}

bool putNote(Pattern& pattern, int row, int track, int sample, int note, int effect, int param) {
    // A negative note has to be refused before the cast below, which would turn it into a huge
    // index.
    if (note < 0 || note >= static_cast<int>(kAmigaPeriods.size())) {
        return false;
    }
    setCell(pattern, row, track,
            makeCell(sample, kAmigaPeriods[static_cast<std::size_t>(note)], effect, param));
    return true;
}

void putSilence(Pattern& pattern, int row, int track) {
    // With no sample and no period the cell starts no new note; volume 0 only mutes the one that
    // is playing.
    setCell(pattern, row, track, makeCell(0, 0, kSetVolume, 0));
}

bool writeBass(Pattern& pattern, const Score& score) {
    const auto rows = rowsOf(score.bass);
    if (!rows) {
        return false;
    }
    for (int row = 0; row < kRows; ++row) {
        // The chord changes with the bar: row 37 is in bar 2, counted from 0, and takes chords[2].
        const int root = noteIndex(score.chords[static_cast<std::size_t>(row) / kRowsPerBar].root);
        const char c = (*rows)[static_cast<std::size_t>(row)];
        // Distances are in semitones; -1 marks a character that is not a note and is sorted out
        // below.
        const int interval = c == 'R' ? 0 : c == 'F' ? 7 : c == 'O' ? 12 : -1;
        if (interval >= 0) {
            // The root needs its own check, because putNote() sees only the sum: -1 plus a fifth
            // would be 6, which passes as a valid note.
            if (root < 0 || !putNote(pattern, row, kBassTrack, kBass, root + interval, 0, 0)) {
                return false;
            }
        } else if (c == '^') {
            putSilence(pattern, row, kBassTrack);
        } else if (c != '.') {
            return false;
        }
    }
    return true;
}

// Long notes get a gentle vibrato from their third row on, so the lead
// sings rather than buzzes.
bool writeLead(Pattern& pattern, const Bars& bars) {
    const auto tokens = tokensOf(bars);
    if (!tokens) {
        return false;
    }
    for (int row = 0; row < kRows; ++row) {
        const std::string_view token = (*tokens)[static_cast<std::size_t>(row)];
        if (token == ".") {
            continue;
        }
        if (token == "^") {
            putSilence(pattern, row, kLeadTrack);
            continue;
        }
        // A negative index from noteIndex() is caught by the range check in putNote().
        if (!putNote(pattern, row, kLeadTrack, kLead, noteIndex(token), 0, 0)) {
            return false;
        }
        // Finds the first row after the note that holds something other than ".", be it a note or
        // a silence, or else the end of the pattern. A note is never followed into the next
        // pattern.
        int end = row + 1;
        while (end < kRows && (*tokens)[static_cast<std::size_t>(end)] == ".") {
            ++end;
        }
        // In "A-2 . . . C-3" the note lasts four rows, so rows 2 and 3 after its start get
        // vibrato; with fewer than four rows it gets none. The outer loop later passes over these
        // rows as ".", so it leaves the effect in place.
        for (int held = row + 2; end - row >= 4 && held < end; ++held) {
            // Speed 4 and depth 2. Without a sample or period the cell bends the sounding note
            // instead of striking it again.
            setCell(pattern, held, kLeadTrack, makeCell(0, 0, kVibrato, 0x42));
        }
    }
    return true;
}

bool writeDrums(Pattern& pattern, const Bars& bars) {
    const auto rows = rowsOf(bars);
    if (!rows) {
        return false;
    }
    // Drums have no melody, so their pitch is fixed: kick and snare play at C-2 and the hat an
    // octave higher.
    const int c2 = noteIndex("C-2");
    const int c3 = noteIndex("C-3");
    for (int row = 0; row < kRows; ++row) {
        bool ok = true;
        switch ((*rows)[static_cast<std::size_t>(row)]) {
            case 'K':
                ok = putNote(pattern, row, kDrumTrack, kKick, c2, 0, 0);
                break;
            case 'S':
                ok = putNote(pattern, row, kDrumTrack, kSnare, c2, 0, 0);
                break;
            case 's':
                // A soft hit overrides the sample's own volume for this note: 32 here in place of
                // the snare's 52, and 24 in place of 36 for the hat below.
                ok = putNote(pattern, row, kDrumTrack, kSnare, c2, kSetVolume, 0x20);
                break;
            case 'H':
                ok = putNote(pattern, row, kDrumTrack, kHat, c3, 0, 0);
                break;
            case 'h':
                ok = putNote(pattern, row, kDrumTrack, kHat, c3, kSetVolume, 0x18);
                break;
            case '.':
                break;
            default:
                ok = false;
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The arpeggio effect lasts one row, so every held row repeats it.
bool writePad(Pattern& pattern, const Score& score) {
    const auto rows = rowsOf(score.pad);
    if (!rows) {
        return false;
    }
    // False at the start of each pattern and after "^", so held rows get an arpeggio only once a
    // chord has been struck in this pattern.
    bool sounding = false;
    for (int row = 0; row < kRows; ++row) {
        const Chord& chord = score.chords[static_cast<std::size_t>(row) / kRowsPerBar];
        const char c = (*rows)[static_cast<std::size_t>(row)];
        if (c == 'X') {
            if (!putNote(pattern, row, kPadTrack, kPad, noteIndex(chord.root), kArpeggio,
                         chord.arpeggio)) {
                return false;
            }
            sounding = true;
        } else if (c == '^') {
            putSilence(pattern, row, kPadTrack);
            sounding = false;
        } else if (c == '.') {
            if (sounding) {
                // The arpeggio comes from the current bar's chord while the root is still the one
                // last struck. The two agree because every pad bar in kScores opens with "X"; a
                // bar opening with "." after a chord change would mix two chords.
                setCell(pattern, row, kPadTrack, makeCell(0, 0, kArpeggio, chord.arpeggio));
            }
        } else {
            return false;
        }
    }
    return true;
}

// Speed 6 and 125 BPM go into the first row, on two tracks that have no
// effect of their own there.
bool setSpeedAndTempo(Pattern& first) {
    // The values share one effect: 6 is below 0x20 and sets the speed, 125 is above it and sets
    // the tempo. A cell holds a single effect, hence the two tracks.
    for (auto [track, value] : {std::pair{kBassTrack, 6}, std::pair{kLeadTrack, 125}}) {
        const auto target = cell(first, 0, track);
        if ((target[2] & 0x0F) != 0 || target[3] != 0) {
            return false;
        }
        // The upper half of this byte belongs to the sample number and must survive: a cell with
        // sample 1 goes from 0x10 to 0x1F.
        target[2] = static_cast<std::uint8_t>((target[2] & 0xF0) | kSetSpeed);
        target[3] = static_cast<std::uint8_t>(value);
    }
    return true;
}

std::vector<SampleRecipe> instruments() {
    struct Named {
        SampleRecipe sample;
        const char* name;
        int volume;
    };
    // The order must match the Instrument enum, since the first entry becomes sample 1. Volumes
    // are on the module's scale of 0 to 64.
    const std::array<Named, 6> list = {{{bassInstrument(), "fern bass", 50},
                                        {leadInstrument(), "fern lead", 54},
                                        {kickInstrument(), "fern kick", 64},
                                        {snareInstrument(), "fern snare", 52},
                                        {hatInstrument(), "fern hat", 36},
                                        {padInstrument(), "fern pad", 38}}};
    std::vector<SampleRecipe> samples;
    for (const Named& entry : list) {
        SampleRecipe sample = entry.sample;
        sample.name = entry.name;
        sample.volume = entry.volume;
        samples.push_back(std::move(sample));
    }
    return samples;
}

}  // namespace

std::optional<ModuleRecipe> exampleTuneRecipe() {
    ModuleRecipe recipe;
    setTitle(recipe, "Fern Tune");
    for (const Score& score : kScores) {
        // The braces zero the pattern, so rows that no writer touches stay empty cells.
        Pattern pattern{};
        if (!writeBass(pattern, score) || !writeLead(pattern, score.lead) ||
            !writeDrums(pattern, score.drums) || !writePad(pattern, score)) {
            return std::nullopt;
        }
        recipe.patterns.push_back(pattern);
    }
    // This has to follow the writers, because it checks the effects they left in the first row and
    // keeps their notes.
    if (!setSpeedAndTempo(recipe.patterns.front())) {
        return std::nullopt;
    }
    recipe.songLength = static_cast<std::uint8_t>(kScores.size());
    // Five scores give the orders 0, 1, 2, 3, 4, so no pattern is repeated.
    for (std::size_t i = 0; i < kScores.size(); ++i) {
        recipe.orders[i] = static_cast<std::uint8_t>(i);
    }
    recipe.samples = instruments();
    return recipe;
}

std::vector<std::uint8_t> exampleTuneModule() {
    const auto recipe = exampleTuneRecipe();
    return recipe ? buildModule(*recipe) : std::vector<std::uint8_t>{};
}

}  // namespace quillfern::modbuild
