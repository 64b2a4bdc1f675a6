// One whole run on any bytes at all as the input module, and every
// property such a run must keep. The fuzz target drives it with what
// libFuzzer makes up; the tests replay the fuzz corpus through it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quillfern::testing {

// Writes `module` as SONG.MOD in `directory`, runs the program there on
// the words "SONG" "OUT" "1" "3" with fakes for keyboard, tones, display
// and signals (a Startrekker module is answered "1" when the module's
// first byte is odd, else "3") and the real disk, then removes OUT.MOD.
// The properties: the run ends with status 0 or 1 and status 0 exactly
// when OUT.MOD was written; the input is unchanged; no work file and no
// open descriptor remain; a written OUT.MOD is the input, as read, with
// tracks 1 and 3 exchanged in every rewritten pattern of one of the two
// header layouts, and always of the input's length: an input that ends
// before its last pattern is refused (status 1); a warning comes only
// after a completed run and names OUT.MOD. Then a listing of the same
// input (-l, or -la), answered alike, must end as the run did, write
// nothing, sound no tone and give the module's line and a row a track
// exactly when it succeeds, and the lines on how the song plays, the run's
// warning for tracks 1 and 3 among them. Returns "" when all held, else
// what broke.
std::string checkRunOnModule(const std::string& directory, std::span<const std::uint8_t> module);

}  // namespace quillfern::testing
