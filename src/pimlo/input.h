// Input: the quit request (players, buttons and the event pump come later).
#pragma once

namespace pimlo::input {

void init_input();
void update_input();
void reset_input();
void shutdown_input();

void quit();       // requests quitting; logs "Quitting required."
bool quitting();

}  // namespace pimlo::input
