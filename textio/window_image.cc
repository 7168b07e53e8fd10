/*
 * Keeps the window image as two parallel byte arrays, characters and states, each indexed row *
 * columns + column over capacity rows. Writes and blanks address the writer's window, whose rows
 * ViewRow offsets by pendingScrolls. ScrollImage raises that offset, and DropImageRows, called
 * once the console has scrolled, moves the remaining rows back to the top. The marking routines
 * and the detail helpers that PendingRectangles uses take image rows directly.
 */
#include "textio/window_image.h"

#include <algorithm>
#include <cstring>

void ResetImage(WindowImage& image, int columns, int height) {
  // A non-positive side makes a 0 by 0 image with empty arrays, so ImageCanScroll is false (0 <
  // 0).
  if (columns <= 0 || height <= 0) columns = height = 0;
  image.columns = columns;
  image.height = height;
  // This leaves room for height scrolls to be pending; with height 25, ImageCanScroll allows
  // pendingScrolls to reach 25.
  image.capacity = 2 * height;
  image.pendingScrolls = 0;
  auto cells = static_cast<std::size_t>(image.capacity * columns);
  image.characters.assign(cells, ' ');
  image.states.assign(cells, 0);
}

void ForgetImage(WindowImage& image) {
  image.pendingScrolls = 0;
  // Characters are kept, but no cell is known, so none of them will be shown.
  std::fill(image.states.begin(), image.states.end(), 0);
}

void WriteImageCells(WindowImage& image, int column, int row,
                     const std::uint8_t* characters, int count) {
  std::size_t first = static_cast<std::size_t>(ViewRow(image, row) * image.columns + column);
  std::memcpy(&image.characters[first], characters, static_cast<std::size_t>(count));
  std::memset(&image.states[first], cellKnown | cellPending, static_cast<std::size_t>(count));
}

void KnowImageBlank(WindowImage& image) {
  auto first = static_cast<std::size_t>(ViewRow(image, 0) * image.columns);
  auto count = static_cast<std::size_t>(image.height * image.columns);
  std::memset(&image.characters[first], ' ', count);
  std::memset(&image.states[first], cellKnown, count);
}

void ScrollImage(WindowImage& image) {
  // The count goes up first so that ViewRow(height - 1) is the incoming row: with height 3, the
  // first scroll blanks image row 3.
  ++image.pendingScrolls;
  int row = ViewRow(image, image.height - 1);
  auto first = static_cast<std::size_t>(row * image.columns);
  auto count = static_cast<std::size_t>(image.columns);
  std::memset(&image.characters[first], ' ', count);
  std::memset(&image.states[first], cellKnown, count);
}

void DropImageRows(WindowImage& image, int count) {
  auto dropped = static_cast<std::size_t>(count * image.columns);
  // With height 3, pendingScrolls 2 and count 2, rows 2 to 4 move to rows 0 to 2 and
  // pendingScrolls becomes 0.
  auto kept = static_cast<std::size_t>(
      (image.height + image.pendingScrolls - count) * image.columns);
  std::memmove(image.characters.data(), image.characters.data() + dropped, kept);
  std::memmove(image.states.data(), image.states.data() + dropped, kept);
  image.pendingScrolls -= count;
}

// A rectangle holds known cells only: shown, they are known and no more.
void MarkImageShown(WindowImage& image, const ImageRect& rect) {
  for (int row = rect.top; row <= rect.bottom; ++row) {
    // Setting the state to cellKnown alone clears cellPending.
    std::memset(&StateAt(image, rect.left, row), cellKnown,
                static_cast<std::size_t>(rect.right - rect.left + 1));
  }
}

void MarkImageRowsPending(WindowImage& image, int first, int last) {
  for (int row = first; row <= last; ++row) {
    for (int column = 0; column < image.columns; ++column) {
      std::uint8_t& state = StateAt(image, column, row);
      // Unknown cells stay unknown and are not shown.
      if (state & cellKnown) state |= cellPending;
    }
  }
}

namespace window_image_detail {

bool PendingSpan(WindowImage& image, int row, int* left, int* right) {
  const std::uint8_t* states = &StateAt(image, 0, row);
  int first = 0;
  while (first < image.columns && (states[first] & cellPending) == 0) ++first;
  if (first == image.columns) return false;
  // This scan stops in range because cell `first` is pending.
  int last = image.columns - 1;
  while ((states[last] & cellPending) == 0) --last;
  *left = first;
  *right = last;
  return true;
}

bool RowKnown(WindowImage& image, int row) {
  const std::uint8_t* states = &StateAt(image, 0, row);
  for (int column = 0; column < image.columns; ++column) {
    if ((states[column] & cellKnown) == 0) return false;
  }
  return true;
}

}  // namespace window_image_detail
