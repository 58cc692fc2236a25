#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

// The 24 channels as the operator sees them: curve colour and where the legend puts the swatch
// and its label. Written out by hand, so the tests do not read the program's own tables back.
struct Channel
{
    const char *name;
    const char *colour;
    int row;
    int column;
    const char *label;
};

inline constexpr int channelCount = 24;

inline constexpr Channel channels[channelCount] = {
    {"CPU0_CHA", "#1f77b4", 0, 0, "label_29"},  {"CPU0_CHB", "#ff7f0e", 1, 0, "label_31"},
    {"CPU0_CHC", "#2ca02c", 2, 0, "label_34"},  {"CPU0_CHD", "#d62728", 3, 0, "label_36"},
    {"CPU0_CHE", "#9467bd", 6, 0, "label_39"},  {"CPU0_CHF", "#8c564b", 7, 0, "label_42"},
    {"CPU0_CHG", "#e377c2", 8, 0, "label_40"},  {"CPU0_CHH", "#7f7f7f", 9, 0, "label_44"},
    {"CPU0_CHI", "#bcbd22", 10, 0, "label_47"}, {"CPU0_CHJ", "#17becf", 11, 0, "label_48"},
    {"CPU0_CHK", "#393b79", 12, 0, "label_46"}, {"CPU0_CHL", "#637939", 13, 0, "label_52"},
    {"CPU1_CHA", "#8c6d31", 0, 2, "label_30"},  {"CPU1_CHB", "#843c39", 1, 2, "label_32"},
    {"CPU1_CHC", "#7b4173", 2, 2, "label_35"},  {"CPU1_CHD", "#3182bd", 3, 2, "label_33"},
    {"CPU1_CHE", "#31a354", 6, 2, "label_41"},  {"CPU1_CHF", "#756bb1", 7, 2, "label_43"},
    {"CPU1_CHG", "#636363", 8, 2, "label_38"},  {"CPU1_CHH", "#e6550d", 9, 2, "label_37"},
    {"CPU1_CHI", "#969696", 10, 2, "label_50"}, {"CPU1_CHJ", "#6baed6", 11, 2, "label_51"},
    {"CPU1_CHK", "#74c476", 12, 2, "label_49"}, {"CPU1_CHL", "#fd8d3c", 13, 2, "label_45"},
};

// The colour a widget shows in its middle, as painted now.
inline QColor centrePixel(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    return image.pixelColor(image.rect().center());
}
