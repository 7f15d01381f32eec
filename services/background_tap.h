// Forms whose fields give up the keyboard when the person touches the
// screen's background.
#pragma once

namespace ui {
class ViewController;
}

// A tap on the screen's view (outside its controls) ends editing in it.
// Set up once the screen is owned by a std::shared_ptr (in viewDidLoad).
void endEditingOnBackgroundTap(ui::ViewController& screen);
