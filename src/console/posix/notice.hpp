// The notice shown in place of the screens on a terminal too small for them.
#pragma once

#include <string>
#include <vector>

namespace qzv {

// The lines of the notice asking for `neededColumns` x `neededRows`, fitted
// to a terminal of `columns` x `rows`: the words wrapped to lines that leave
// the last column free, no more lines than the terminal has, the whole
// sentence where it fits and a shorter form where it does not.
std::vector<std::string> smallTerminalNotice(int columns, int rows, int neededColumns, int neededRows);

}  // namespace qzv
