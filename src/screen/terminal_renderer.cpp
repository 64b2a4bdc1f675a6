#include "screen/terminal_renderer.h"

#include <algorithm>

#include "screen/ansi.h"

namespace quillfern {

namespace {

// DOS colour numbers run blue-green-red; ANSI ones red-green-blue.
constexpr std::array<int, 8> kAnsiColour{0, 4, 2, 6, 1, 5, 3, 7};

// Unchanged cells between two changed ones are rewritten rather than
// skipped when the gap is this short: cheaper than a column move.
constexpr int kBridgeCells = 4;

int foregroundCode(int fg) {
    return fg < 8 ? ansi::kForeground + kAnsiColour[fg]
                  : ansi::kBrightForeground + kAnsiColour[fg - 8];
}

int backgroundCode(int bg) { return ansi::kBackground + kAnsiColour[bg & 7]; }

void appendCsi(std::string& out, int count, char final) { out += ansi::sequence(count, final); }

}  // namespace

TerminalRenderer::TerminalRenderer(TerminalSize size, Appearance appearance)
    : size_{size}, appearance_{std::move(appearance)} {
    resize(size);
}

TerminalRenderer::Look TerminalRenderer::lookOf(const Cell& cell, const CellMarks& marks) const {
    if (!appearance_.colours) {
        return Look{appearance_.glyphs.colourless(cell, marks), std::nullopt};
    }
    return Look{appearance_.glyphs.glyph(cell),
                marks.written ? std::optional<Colours>(cell.colours) : std::nullopt};
}

void TerminalRenderer::forgetDrawnRows() { drawnVersions_.fill(0); }

// Blank glyphs on the terminal's own background or on black: nothing a
// prompt below the screen would need to keep clear of.
bool TerminalRenderer::rowLooksBlank(const Console& console, int row) const {
    for (int col = 1; col <= kScreenCols; ++col) {
        const Look look = lookOf(console.cell(row, col), console.marks(row)[col - 1]);
        if (look.glyph != " " || (look.pen && look.pen->bg != 0)) {
            return false;
        }
    }
    return true;
}

void TerminalRenderer::resize(TerminalSize size) {
    size_.rows = std::max(size.rows, 1);
    size_.cols = std::max(size.cols, 1);
    topRow_ = std::max(1, kScreenRows + 1 - size_.rows);
    shownCols_ = std::min(kScreenCols, size_.cols);
    for (ShadowRow& row : shadow_) {
        row.fill(ShadowCell{});
    }
    forgetDrawnRows();
    // Where the terminal put the cursor is not known after a resize; keep
    // the row inside the shown rows and make the next move set the column.
    row_ = std::clamp(row_, topRow_, kScreenRows);
    col_ = 0;
}

std::string TerminalRenderer::resizeAt(TerminalSize size, int cursorLine) {
    const int cursorRow = row_;
    const int oldTopRow = topRow_;
    resize(size);
    // A terminal shorter than the screen shows its bottom rows from its top
    // line; a taller one keeps the region where the cursor says it is, as
    // far as it fits, but never above the line the region began on: what
    // stands above it is earlier output, not the program's.
    int firstLine = 1;
    if (size_.rows >= kScreenRows) {
        const int rowOneLine = cursorLine - (cursorRow - 1);
        const int oldTopLine = cursorLine - (cursorRow - oldTopRow);
        firstLine = std::clamp(std::max(rowOneLine, oldTopLine), 1, size_.rows - kScreenRows + 1);
    }
    std::string out =
        std::string(ansi::kCsi) + std::to_string(firstLine) + ";1" + ansi::kCursorPosition;
    row_ = topRow_;
    col_ = 1;
    return out;
}

void TerminalRenderer::clearShadow() {
    for (ShadowRow& row : shadow_) {
        row.fill(ShadowCell{Look{}, true});
    }
    forgetDrawnRows();
}

std::string TerminalRenderer::begin() {
    // Default colours first so the cleared lines do not take a background.
    // Every line of the region is cleared: the shadow then matches exactly.
    std::string out = "\r";
    if (appearance_.colours) {
        out += ansi::kResetAttributes;
    }
    const int lines = kScreenRows + 1 - topRow_;
    for (int line = 1; line <= lines; ++line) {
        out += ansi::kClearLine;
        if (line < lines) {
            out += "\r\n";
        }
    }
    if (lines > 1) {
        appendCsi(out, lines - 1, ansi::kCursorUp);
    }
    clearShadow();
    row_ = topRow_;
    col_ = 1;
    pen_.reset();
    begun_ = true;
    return out;
}

void TerminalRenderer::moveTo(std::string& out, int row, int col) {
    // The column goes first: it also ends a pending wrap before any
    // vertical move.
    if (col_ != col) {
        if (col == 1) {
            out += '\r';
        } else {
            appendCsi(out, col, ansi::kCursorColumn);
        }
        col_ = col;
    }
    if (row_ < row) {
        appendCsi(out, row - row_, ansi::kCursorDown);
    } else if (row_ > row) {
        appendCsi(out, row_ - row, ansi::kCursorUp);
    }
    row_ = row;
}

// Only a change is sent; the terminal's own colours come back by a reset,
// which is never needed without colours, since no colour was ever set.
void TerminalRenderer::setPen(std::string& out, const std::optional<Colours>& pen) {
    if (pen_ == pen) {
        return;
    }
    if (!pen) {
        out += ansi::kResetAttributes;
        pen_.reset();
        return;
    }
    const bool fgChanges = !pen_ || pen_->fg != pen->fg;
    const bool bgChanges = !pen_ || pen_->bg != pen->bg;
    out += ansi::kCsi;
    if (fgChanges) {
        out += std::to_string(foregroundCode(pen->fg));
    }
    if (bgChanges) {
        if (fgChanges) {
            out += ';';
        }
        out += std::to_string(backgroundCode(pen->bg));
    }
    out += ansi::kGraphicRendition;
    pen_ = pen;
}

void TerminalRenderer::writeCell(std::string& out, int row, int col, const Look& look) {
    setPen(out, look.pen);
    out += look.glyph;
    shadow_[row - 1][col - 1] = ShadowCell{look, true};
    // Past the terminal's last column the cursor waits to wrap; col_ then
    // matches no column, so the next text is always placed explicitly.
    col_ = col + 1;
}

void TerminalRenderer::drawRow(std::string& out, int row, const ScreenRow& cells,
                               const MarksRow& marks) {
    ShadowRow& shadow = shadow_[row - 1];
    for (int col = 1; col <= shownCols_; ++col) {
        const Look wanted = lookOf(cells[col - 1], marks[col - 1]);
        const ShadowCell& shown = shadow[col - 1];
        if (shown.known && shown.look == wanted) {
            continue;
        }
        const bool shortGap = row_ == row && col_ >= 1 && col_ < col && col - col_ <= kBridgeCells;
        if (shortGap) {
            // Cells in the gap are unchanged, hence known: resend them.
            for (int gap = col_; gap < col; ++gap) {
                writeCell(out, row, gap, shadow[gap - 1].look);
            }
        } else {
            moveTo(out, row, col);
        }
        writeCell(out, row, col, wanted);
    }
}

void TerminalRenderer::slide(std::string& out) {
    // A newline on the region's last line either moves into the line below
    // or scrolls the terminal; either way the region now starts one line
    // lower and its old first line stays above as earlier output. The new
    // last line may hold stale text, so it is cleared in default colours.
    moveTo(out, kScreenRows, col_);
    out += "\r\n";
    col_ = 1;
    setPen(out, std::nullopt);
    out += ansi::kClearLine;
    std::move(shadow_.begin() + 1, shadow_.end(), shadow_.begin());
    shadow_[kScreenRows - 1].fill(ShadowCell{Look{}, true});
    forgetDrawnRows();
}

void TerminalRenderer::placeCursor(std::string& out, const Console& console) {
    if (!console.cursorVisible()) {
        if (cursorShown_ != false) {
            out += ansi::kHideCursor;
            cursorShown_ = false;
        }
        return;
    }
    // Column 81 is the model's pending wrap; the cursor is seen on column 80.
    const int row = std::clamp(console.cursorRow(), topRow_, kScreenRows);
    const int col = std::min({console.cursorCol(), kScreenCols, shownCols_});
    moveTo(out, row, col);
    if (cursorShown_ != true) {
        out += ansi::kShowCursor;
        cursorShown_ = true;
    }
}

std::string TerminalRenderer::update(const Console& console) {
    std::string out;
    if (!begun_) {
        out = begin();
    }
    // Each scroll in order: the row about to leave the visible top is drawn
    // on the first visible line, then the region slides down one line, so
    // the terminal keeps every row above the region as it stood. Rows that
    // scrolled off and those still on the screen follow one another, so
    // the row at the visible top at each scroll is found among them.
    const std::vector<ScreenRow>& scrolled = console.scrolledOff();
    scrollsShown_ = std::min(scrollsShown_, scrolled.size());
    for (; scrollsShown_ < scrolled.size(); ++scrollsShown_) {
        const std::size_t leaving = scrollsShown_ + static_cast<std::size_t>(topRow_ - 1);
        if (leaving < scrolled.size()) {
            drawRow(out, topRow_, scrolled[leaving], console.scrolledOffMarks()[leaving]);
        } else {
            const int row = static_cast<int>(leaving - scrolled.size()) + 1;
            drawRow(out, topRow_, console.row(row), console.marks(row));
        }
        slide(out);
    }
    // Only rows that changed since they were last drawn are compared.
    for (int row = topRow_; row <= kScreenRows; ++row) {
        const std::uint64_t version = console.rowVersion(row);
        if (drawnVersions_[row - 1] != version) {
            drawRow(out, row, console.row(row), console.marks(row));
            drawnVersions_[row - 1] = version;
        }
    }
    placeCursor(out, console);
    return out;
}

std::string TerminalRenderer::finish(const Console& console) {
    std::string out = update(console);
    int lowest = console.cursorRow();
    for (int row = kScreenRows; row > lowest; --row) {
        if (!rowLooksBlank(console, row)) {
            lowest = row;
            break;
        }
    }
    setPen(out, std::nullopt);
    out += ansi::kShowCursor;
    cursorShown_ = true;
    if (lowest < kScreenRows) {
        moveTo(out, std::max(lowest + 1, topRow_), 1);
    } else {
        // The line below the region was never reserved: a newline makes it.
        moveTo(out, kScreenRows, col_);
        out += "\r\n";
        col_ = 1;
    }
    return out;
}

}  // namespace quillfern
