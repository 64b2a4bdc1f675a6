#include "dos_screens/progress.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "dos_screens/number_field.h"
#include "screen/console.h"
#include "screen/glyphs.h"

namespace quillfern {

namespace {

constexpr int kFirstBarColumn = 6;
constexpr int kLastBarCell = 69;

struct StageTexts {
    const char* label;
    const char* suffix;
};

StageTexts textsOf(ProgressStage stage) {
    switch (stage) {
        case ProgressStage::HeaderCopied:
            return {"MOD Header Copied    ", "% Completed"};
        case ProgressStage::PatternDone:
            return {"Current Pattern :", "% Completed"};
        case ProgressStage::SampleChunk:
            return {"Copying Samples       ", "% Completed   "};
        case ProgressStage::LastChunk:
            return {"Copying Samples        ", "% Completed"};
    }
    return {"", ""};
}

// Each intermediate result is rounded to single precision, exactly where
// the display has always rounded it; double precision would show 28 for
// 3,132 of 10,800 bytes instead of 29.
float toSingle(double value) { return static_cast<float>(value); }

}  // namespace

ProgressFigures progressFigures(ProgressStage stage, std::int64_t bytesDone,
                                std::int64_t sourceLength) {
    const float fraction = toSingle(double(bytesDone) / double(sourceLength));
    const float percent = toSingle(double(fraction) * 100.0);
    const int shown = static_cast<int>(std::floor(percent));
    // Pattern updates move the bar by the whole per cent shown.
    const double basis = stage == ProgressStage::PatternDone ? double(shown) : double(percent);
    const int target = static_cast<int>(std::floor(toSingle(basis * 69.0 / 100.0)));
    return {percent, shown, target};
}

void showProgress(Console& console, int& barCells, ProgressStage stage, std::int64_t bytesDone,
                  std::int64_t sourceLength, int patternNumber) {
    if (stage == ProgressStage::HeaderCopied) {
        barCells = 0;
    }
    const ProgressFigures figures = progressFigures(stage, bytesDone, sourceLength);
    // An input that grew after it was measured would have more written
    // than it held (the run then ends, as the input changed): the display
    // stops at 100 per cent and the bar's last cell.
    const int shown = std::min(figures.shown, 100);
    const int target = std::min(figures.target, kLastBarCell);

    const StageTexts texts = textsOf(stage);
    console.moveTo(kProgressStatusRow, kProgressStatusColumn);
    console.hideCursor();
    console.setColours(1, 7);
    console.print(texts.label);
    if (stage == ProgressStage::PatternDone) {
        console.print(numberField(unsigned(patternNumber)) + "   ");
    }
    console.print(numberField(unsigned(shown)) + texts.suffix);
    console.endLine();

    console.setColours(kBarDoneColours.fg, kBarDoneColours.bg);
    if (target < barCells) {
        return;
    }
    const int last = target + kFirstBarColumn;
    console.setCellRole(CellRole::ProgressBar);
    for (int column = barCells + kFirstBarColumn; column <= last; ++column) {
        console.moveTo(kProgressBarRow, column);
        console.print(std::string(1, glyph::kSquare));
        console.endLine();
        ++barCells;
    }
    console.setCellRole(CellRole::Text);
}

}  // namespace quillfern
