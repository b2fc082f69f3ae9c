#ifndef GYRACAL_TOOLS_REPORT_REPORT_ASSETS_H
#define GYRACAL_TOOLS_REPORT_REPORT_ASSETS_H

namespace gyracal::cli {

// What the HTML report inlines, embedded into the program at build time (a generated source): the
// page's own script and style, and the charting library's (empty when the build had none).
struct Assets {
    const char* reportScript;
    const char* reportStyle;
    const char* chartScript;
    const char* chartStyle;
    bool chartAvailable;
};

const Assets& ReportAssets();

}  // namespace gyracal::cli

#endif
