// Audio (first cut: no device is opened yet).
#include "pimlo/audio.h"

namespace pimlo::audio {

void init_audio(double, double) {}
void reset_audio() {}
void shutdown_audio() {}
void stop_audio() {}

}  // namespace pimlo::audio
