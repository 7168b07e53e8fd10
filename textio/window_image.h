// What the window writer has done to the console's window and not shown
// yet: the cells it changed and the scrolls it made. Pure: no console
// calls; the writer (textio/window_writer.cc) shows what the image holds
// with as few console calls as it can, and the console then holds exactly
// what a write of one cell per byte, one scroll per line, would have left.
//
// The image covers the window's rows as the console has them now, rows 0
// to height - 1, followed by the rows that scrolls of the window brought
// in since, which the console has not scrolled in yet (pendingScrolls of
// them). The window as the writer sees it is the last `height` rows:
//
//   row 0                        +-------------------+  -.
//                                |                   |   | the console's
//   pendingScrolls               | +- the writer's --+   | window now
//                                | |  window         |   |
//   height - 1                   | |                 |  -'
//                                | |  scrolled in,   |
//   pendingScrolls + height - 1  +-+-----------------+
//
// So a scroll of the window costs the image one row, and the console is
// scrolled later, many rows in one call; before it is, the rows it will
// push off the top are shown, so that each reaches the console whole, in
// order, once.
//
// Each cell is known or not: known when the writer wrote it, cleared it,
// or a scroll brought it in as a blank; unknown while it holds whatever
// the console had. A known cell may still have to be shown (pending).
// Every known cell has the writer's one attribute.
#pragma once

#include <cstdint>
#include <vector>

struct WindowImage {
  int columns;
  int height;
  // Rows the cells have room for: the window and as many rows more.
  int capacity;
  int pendingScrolls;
  // capacity rows of `columns` cells, row 0 first.
  std::vector<std::uint8_t> characters;
  std::vector<std::uint8_t> states;  // cellKnown | cellPending
};

constexpr std::uint8_t cellKnown = 1;
constexpr std::uint8_t cellPending = 2;

// A rectangle of image cells, rows and columns counted from 0, edges
// included.
struct ImageRect {
  int left;
  int top;
  int right;
  int bottom;
};

// An image of a window of the given size (either may be 0) whose cells
// are all unknown, with nothing pending.
void ResetImage(WindowImage& image, int columns, int height);

// Nothing known and nothing pending any more, the size kept: what another
// writer does to the console after the image was shown is not the image's.
void ForgetImage(WindowImage& image);

// The writer's window row `row` (0 to height - 1) as an image row.
inline int ViewRow(const WindowImage& image, int row) {
  return image.pendingScrolls + row;
}

inline std::uint8_t& CharacterAt(WindowImage& image, int column, int row) {
  return image.characters[static_cast<std::size_t>(row * image.columns + column)];
}
inline std::uint8_t& StateAt(WindowImage& image, int column, int row) {
  return image.states[static_cast<std::size_t>(row * image.columns + column)];
}

// Writes `count` characters into the cells from (column, row) of the
// writer's window on, along the row; they must fit in it.
void WriteImageCells(WindowImage& image, int column, int row,
                     const std::uint8_t* characters, int count);

// Every cell of the writer's window a blank, known and on the console
// already (the console's window was just cleared).
void KnowImageBlank(WindowImage& image);

// Whether the image has room for one more scroll.
inline bool ImageCanScroll(const WindowImage& image) {
  return image.height + image.pendingScrolls < image.capacity;
}

// The writer's window up by one row: its top row leaves it, and a row of
// blanks comes in at its bottom, known but not pending: the writer shows
// the rows a scroll brings in once the console has scrolled
// (MarkImageRowsPending). Needs room (ImageCanScroll).
void ScrollImage(WindowImage& image);

// How many rows the console is scrolled at once: all rows but one, one at
// a time for a window of one row.
inline int ScrollStep(const WindowImage& image) {
  int step = image.height > 1 ? image.height - 1 : 1;
  return image.pendingScrolls < step ? image.pendingScrolls : step;
}

// The console was scrolled by `count` rows (at most pendingScrolls): the
// top `count` rows leave the image.
void DropImageRows(WindowImage& image, int count);

// Rectangles of known cells that together hold every pending cell of rows
// `first` to `last` of the image, in order from the top: consecutive rows
// whose cells are all known make one rectangle, as wide as their pending
// cells reach; in a row with unknown cells each run of pending cells is a
// rectangle of its own. `emit` is called with each; it shows it and marks
// it shown (MarkImageShown).
template <typename Emit>
void PendingRectangles(WindowImage& image, int first, int last, Emit emit);

// The cells of `rect` are on the console.
void MarkImageShown(WindowImage& image, const ImageRect& rect);

// The known cells of rows `first` to `last` (none when last < first) must
// be shown again.
void MarkImageRowsPending(WindowImage& image, int first, int last);

// ---------------------------------------------------------------------------
// PendingRectangles
// ---------------------------------------------------------------------------

namespace window_image_detail {

// The first and last pending column of `row`; false when none is pending.
bool PendingSpan(WindowImage& image, int row, int* left, int* right);
// Whether every cell of `row` is known.
bool RowKnown(WindowImage& image, int row);

}  // namespace window_image_detail

template <typename Emit>
void PendingRectangles(WindowImage& image, int first, int last, Emit emit) {
  using window_image_detail::PendingSpan;
  using window_image_detail::RowKnown;
  bool open = false;
  ImageRect group{};
  for (int row = first; row <= last; ++row) {
    int left = 0;
    int right = 0;
    bool pending = PendingSpan(image, row, &left, &right);
    if (RowKnown(image, row)) {
      // A known row with nothing to show joins the rectangle only if a
      // later one with something does.
      if (!pending) continue;
      if (open) {
        group.left = left < group.left ? left : group.left;
        group.right = right > group.right ? right : group.right;
        group.bottom = row;
      } else {
        group = ImageRect{left, row, right, row};
        open = true;
      }
      continue;
    }
    if (open) emit(group);
    open = false;
    for (int column = left; pending && column <= right;) {
      if ((StateAt(image, column, row) & cellPending) == 0) {
        ++column;
        continue;
      }
      int end = column;
      while (end < right && (StateAt(image, end + 1, row) & cellPending) != 0) {
        ++end;
      }
      emit(ImageRect{column, row, end, row});
      column = end + 1;
    }
  }
  if (open) emit(group);
}
