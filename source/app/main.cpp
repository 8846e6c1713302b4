#include "CPresetTesselerApp.h"

int main(int argc, char** argv) {
    tesseler::CPresetTesselerApp app(argc, argv);
    return app.run();
}
