#include "mordane/EncoderProcess.h"

// The encoder process the export node starts; it takes no arguments.
int main() {
    EncoderProcess process;
    return process.run();
}
