// The program's numbers read off its globals and its workings at a key wait, handed to the
// numbers' writer and to the hosts' panels as plain values.
#pragma once

namespace dravenok {

// Reads the numbers of key wait `wait` (from 1) and publishes them (pictures/numbers.h).
void take_numbers(unsigned long wait);

}  // namespace dravenok
