// A galloping search: the first element from first on for which before is
// false, before being true for a run of elements and then false. It probes
// 1, 2, 4... elements ahead and then searches the last stretch by halves, so
// it stays close to first when the answer is close, as it is when a paint
// walks from one column to the next, and so stays in the cache.
#pragma once

#include <algorithm>
#include <iterator>

template <typename Iterator, typename Before>
Iterator Gallop(Iterator first, Iterator last, const Before& before) {
  typename std::iterator_traits<Iterator>::difference_type step = 1;
  while (last - first > step && before(*(first + step))) {
    first += step;
    step *= 2;
  }
  const Iterator bound = last - first > step ? first + step + 1 : last;
  return std::partition_point(first, bound, before);
}
