#include "SorvelTranscriptionWorker.h"

int main(int argc, char** argv) {
    sorvel::worker::SorvelTranscriptionWorker::main(argc, argv);
}
