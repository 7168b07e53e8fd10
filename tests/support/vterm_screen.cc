/*
 * Wraps a libvterm terminal and its screen layer: bytes given to Feed are parsed by libvterm,
 * which updates its cells and calls the static handlers below, each finding its VtermScreen
 * through the user pointer set in the constructor. The handlers record the title, cursor
 * visibility, alternate screen, bells, unrecognised sequences and lines scrolled off the top.
 * Bytes libvterm emits go to the capture buffer while KeyBytes or CharacterBytes runs, and
 * otherwise to the answer listener. Cells from the screen or the scrollback are turned into Cell
 * values with their colours packed into ints.
 */
#include "tests/support/vterm_screen.h"

#include <utility>

#include "platform/utf8.h"

namespace support {
namespace {

// Default colours become defaultColor, palette colours keep their index, and RGB becomes rgbFlag
// with red in bits 16-23, green in 8-15 and blue in 0-7; for example (255, 0, 16) gives rgbFlag |
// 0xFF0010.
int ColorValue(const VTermColor& color, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color)
                 : VTERM_COLOR_IS_DEFAULT_BG(&color)) {
    return defaultColor;
  }
  if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx;
  return rgbFlag | (color.rgb.red << 16) | (color.rgb.green << 8) |
         color.rgb.blue;
}

Cell CellOf(const VTermScreenCell& cell) {
  Cell result;
  // Code points are copied up to the first zero, so a base character and its combining characters
  // form one UTF-8 string, and an empty cell gives "".
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
    platform::AppendUtf8(result.text, cell.chars[i]);
  }
  result.width = cell.width;
  result.foreground = ColorValue(cell.fg, true);
  result.background = ColorValue(cell.bg, false);
  result.bold = cell.attrs.bold != 0;
  result.underline = cell.attrs.underline != 0;
  result.reverse = cell.attrs.reverse != 0;
  return result;
}

}  // namespace

VtermScreen::VtermScreen(int rows, int columns)
    : rows_(rows), columns_(columns) {
  vterm_ = vterm_new(rows, columns);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &VtermScreen::OnOutput, this);
  screen_ = vterm_obtain_screen(vterm_);
  // This one table is shared by every instance; the user pointer passed with it tells the handlers
  // which instance to update.
  static const VTermScreenCallbacks screenCallbacks = {
      nullptr,                   // damage
      nullptr,                   // moverect
      nullptr,                   // movecursor
      &VtermScreen::OnTermProp,  // settermprop
      &VtermScreen::OnBell,      // bell
      nullptr,                   // resize
      &VtermScreen::OnPushLine,  // sb_pushline
      &VtermScreen::OnPopLine,   // sb_popline
  };
  vterm_screen_set_callbacks(screen_, &screenCallbacks, this);
  // Controls, CSI sequences, OSC strings and DCS strings that libvterm does not handle all add to
  // the same counter.
  static const VTermParserCallbacks fallbacks = {
      nullptr,                                // text
      &VtermScreen::OnUnrecognisedControl,    // control
      nullptr,                                // escape
      &VtermScreen::OnUnrecognisedCsi,        // csi
      &VtermScreen::OnUnrecognisedString,     // osc
      &VtermScreen::OnUnrecognisedString,     // dcs
      nullptr,                                // resize
  };
  vterm_screen_set_unrecognised_fallbacks(screen_, &fallbacks, this);
  // As xterm: a program may switch to the alternate screen, and a test
  // sees that it did.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() { vterm_free(vterm_); }

void VtermScreen::OnAnswer(std::function<void(std::string_view)> listener) {
  answer_ = std::move(listener);
}

void VtermScreen::Feed(std::string_view bytes) {
  // Bytes held back by the previous call go in front of the new ones.
  std::string whole = heldBack_;
  whole.append(bytes);
  heldBack_.clear();
  // The last lead byte among the final three, and whether the bytes after
  // it complete its character.
  for (std::size_t back = 1; back <= 3 && back <= whole.size(); ++back) {
    auto byte = static_cast<unsigned char>(whole[whole.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (needed > back) {
      heldBack_ = whole.substr(whole.size() - back);
      whole.resize(whole.size() - back);
    }
    break;
  }
  vterm_input_write(vterm_, whole.data(), whole.size());
  vterm_screen_flush_damage(screen_);
}

void VtermScreen::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  // When the height changes, libvterm may call OnPushLine or OnPopLine during this call, so the
  // scrollback can change here.
  vterm_set_size(vterm_, rows, columns);
}

Cell VtermScreen::CellAt(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
  return CellOf(cell);
}

Cell VtermScreen::ScrollbackCellAt(int line, int column) const {
  const std::vector<VTermScreenCell>& cells =
      scrollback_[static_cast<std::size_t>(line)];
  // A column outside the stored line gives a default Cell: empty text, width 1 and default
  // colours.
  if (column < 0 || column >= static_cast<int>(cells.size())) return Cell{};
  return CellOf(cells[static_cast<std::size_t>(column)]);
}

std::string VtermScreen::ScrollbackText(int line) const {
  const std::vector<VTermScreenCell>& cells =
      scrollback_[static_cast<std::size_t>(line)];
  std::string text;
  for (std::size_t column = 0; column < cells.size();) {
    Cell cell = CellOf(cells[column]);
    text += cell.text.empty() ? " " : cell.text;
    // Steps by the cell's width so the second half of a wide character is not read as a cell of
    // its own. A width of 0 still advances by one, so the loop always ends.
    column += cell.width > 0 ? static_cast<std::size_t>(cell.width) : 1;
  }
  std::size_t end = text.find_last_not_of(' ');
  // A line of nothing but blanks becomes "".
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

Position VtermScreen::Cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return Position{pos.row, pos.col};
}

std::string VtermScreen::KeyBytes(VTermKey key, VTermModifier modifiers) {
  // While capturing_ is set, OnOutput appends to captured_ instead of calling the listener, so the
  // key's bytes are returned and never reach the program. This works only if libvterm emits them
  // before vterm_keyboard_key returns.
  capturing_ = true;
  captured_.clear();
  vterm_keyboard_key(vterm_, key, modifiers);
  capturing_ = false;
  return captured_;
}

std::string VtermScreen::CharacterBytes(std::uint32_t codePoint,
                                        VTermModifier modifiers) {
  capturing_ = true;
  captured_.clear();
  vterm_keyboard_unichar(vterm_, codePoint, modifiers);
  capturing_ = false;
  return captured_;
}

// ---------------------------------------------------------------------------
// Emulator callbacks
// ---------------------------------------------------------------------------

void VtermScreen::OnOutput(const char* bytes, std::size_t length, void* user) {
  auto* self = static_cast<VtermScreen*>(user);
  if (self->capturing_) {
    self->captured_.append(bytes, length);
  } else if (self->answer_) {
    self->answer_(std::string_view(bytes, length));
  }
}

int VtermScreen::OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<VtermScreen*>(user);
  if (prop == VTERM_PROP_TITLE) {
    // A null title string is stored as an empty title.
    self->title_ = value->string != nullptr ? value->string : "";
  } else if (prop == VTERM_PROP_CURSORVISIBLE) {
    self->cursorVisible_ = value->boolean != 0;
  } else if (prop == VTERM_PROP_ALTSCREEN) {
    self->alternateScreen_ = value->boolean != 0;
  }
  return 1;
}

int VtermScreen::OnBell(void* user) {
  ++static_cast<VtermScreen*>(user)->bells_;
  return 1;
}

int VtermScreen::OnPushLine(int columns, const VTermScreenCell* cells,
                            void* user) {
  auto* self = static_cast<VtermScreen*>(user);
  // The counter only ever grows, even when a line is later popped back. The cells are copied into
  // the vector.
  ++self->linesScrolledOff_;
  self->scrollback_.emplace_back(cells, cells + columns);
  return 1;
}

// libvterm asks for a line back when the screen grows taller; cells past
// the line's width are blank.
int VtermScreen::OnPopLine(int columns, VTermScreenCell* cells, void* user) {
  auto* self = static_cast<VtermScreen*>(user);
  // With no stored line, returning 0 leaves libvterm nothing to take back.
  if (self->scrollback_.empty()) return 0;
  const std::vector<VTermScreenCell>& line = self->scrollback_.back();
  VTermScreenCell blank{};
  blank.width = 1;
  // The padding blanks take the state's current default colours.
  vterm_state_get_default_colors(vterm_obtain_state(self->vterm_), &blank.fg,
                                 &blank.bg);
  for (int column = 0; column < columns; ++column) {
    cells[column] = column < static_cast<int>(line.size())
                        ? line[static_cast<std::size_t>(column)]
                        : blank;
  }
  // The newest line goes back to the screen first, so what remains stays oldest first.
  self->scrollback_.pop_back();
  return 1;
}

int VtermScreen::OnUnrecognisedControl(unsigned char, void* user) {
  ++static_cast<VtermScreen*>(user)->unrecognised_;
  return 1;
}

int VtermScreen::OnUnrecognisedCsi(const char*, const long[], int,
                                   const char*, char, void* user) {
  ++static_cast<VtermScreen*>(user)->unrecognised_;
  return 1;
}

int VtermScreen::OnUnrecognisedString(const char*, std::size_t, void* user) {
  ++static_cast<VtermScreen*>(user)->unrecognised_;
  return 1;
}

}  // namespace support
