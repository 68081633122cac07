// The converter's reading of the organiser's CSV export: line by line into
// card-file entries, numbered from 1 in file order.
#pragma once

#include "conv/conv_system.h"

#include <functional>
#include <string>

namespace vokconv {

struct Conversion {
    int cards = 0;
    int leftOut = 0; // convertible records past MaxCards
    bool written = true;
};

// A line of fewer than 21 quoted fields ends the conversion. Past MaxCards
// the records are only counted, so that the card file opens whole. write
// takes each entry's bytes (DOS line ends); false from it ends the
// conversion unwritten.
Conversion convertCsv(InputFile& in, const std::function<bool(const std::string&)>& write);

} // namespace vokconv
