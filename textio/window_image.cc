#include "textio/window_image.h"

#include <algorithm>
#include <cstring>

void ResetImage(WindowImage& image, int columns, int height) {
  if (columns <= 0 || height <= 0) columns = height = 0;
  image.columns = columns;
  image.height = height;
  image.capacity = 2 * height;
  image.pendingScrolls = 0;
  auto cells = static_cast<std::size_t>(image.capacity * columns);
  image.characters.assign(cells, ' ');
  image.states.assign(cells, 0);
}

void ForgetImage(WindowImage& image) {
  image.pendingScrolls = 0;
  std::fill(image.states.begin(), image.states.end(), 0);
}

void WriteImageCell(WindowImage& image, int column, int row,
                    std::uint8_t character) {
  int at = ViewRow(image, row);
  CharacterAt(image, column, at) = character;
  StateAt(image, column, at) = cellKnown | cellPending;
}

void ClearImage(WindowImage& image) {
  auto first = static_cast<std::size_t>(ViewRow(image, 0) * image.columns);
  auto count = static_cast<std::size_t>(image.height * image.columns);
  std::memset(&image.characters[first], ' ', count);
  std::memset(&image.states[first], cellKnown | cellPending, count);
}

void ScrollImage(WindowImage& image) {
  ++image.pendingScrolls;
  int row = ViewRow(image, image.height - 1);
  auto first = static_cast<std::size_t>(row * image.columns);
  auto count = static_cast<std::size_t>(image.columns);
  std::memset(&image.characters[first], ' ', count);
  std::memset(&image.states[first], image.height > 1 ? cellKnown : 0, count);
}

void DropImageRows(WindowImage& image, int count) {
  auto dropped = static_cast<std::size_t>(count * image.columns);
  auto kept = static_cast<std::size_t>(
      (image.height + image.pendingScrolls - count) * image.columns);
  std::memmove(image.characters.data(), image.characters.data() + dropped, kept);
  std::memmove(image.states.data(), image.states.data() + dropped, kept);
  image.pendingScrolls -= count;
}

void MarkImageShown(WindowImage& image, const ImageRect& rect) {
  for (int row = rect.top; row <= rect.bottom; ++row) {
    for (int column = rect.left; column <= rect.right; ++column) {
      StateAt(image, column, row) &= static_cast<std::uint8_t>(~cellPending);
    }
  }
}

bool ImageHasPending(const WindowImage& image) {
  if (image.pendingScrolls > 0) return true;
  auto cells = static_cast<std::size_t>(image.height * image.columns);
  for (std::size_t i = 0; i < cells; ++i) {
    if (image.states[i] & cellPending) return true;
  }
  return false;
}

namespace window_image_detail {

bool PendingSpan(WindowImage& image, int row, int* left, int* right) {
  int first = -1;
  int last = -1;
  for (int column = 0; column < image.columns; ++column) {
    if ((StateAt(image, column, row) & cellPending) == 0) continue;
    if (first < 0) first = column;
    last = column;
  }
  *left = first;
  *right = last;
  return first >= 0;
}

bool KnownSpan(WindowImage& image, int row, int left, int right) {
  for (int column = left; column <= right; ++column) {
    if ((StateAt(image, column, row) & cellKnown) == 0) return false;
  }
  return true;
}

}  // namespace window_image_detail
