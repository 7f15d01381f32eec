// libxml2 sets its global tables up lazily on first use, which is not safe
// when the first uses come from several threads at once. Every parse calls
// this first; it sets the library up once.
#pragma once

namespace platform {

void initXmlLibrary();

}  // namespace platform
