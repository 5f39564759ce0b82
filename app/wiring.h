// The top of the program: joins the layers before the frame runs.
//
// The lower layers never name the higher ones; where one must call up (the frame starts the
// product, the crash report asks for the product's text, the tokenizer keeps links whole with
// the control library's link grammar, every layer translates) it declares a hook, and this
// is the one place that fills them all in.
#pragma once

// Installs every hook of the lower layers. Call once, before WinMain.
void WireLayers();
