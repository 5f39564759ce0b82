// For tests: forgetting the bound tracking call, so that a test can see the controls without
// it (qm::win::SetTrackMouseEventExported, trackmouse.h) and bind it again afterwards.
#pragma once

void ForgetTrackMouseEvent();
