// Audio device, channels and mixer.
#pragma once

namespace pimlo::audio {

void init_audio(double sfx_volume, double music_volume);
void reset_audio();
void shutdown_audio();
// Stops every channel and the music (a stopped program goes silent).
void stop_audio();

}  // namespace pimlo::audio
