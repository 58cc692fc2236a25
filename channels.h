#pragma once

// The 24 channels in the order of every channel temperature vector: the name the panel and
// the report give each one and the colour of its curve. The legend's swatches repeat these
// colours in the style sheet.
struct PanelChannel
{
    const char *name;
    const char *colour;
};

inline constexpr int panelChannelCount = 24;

inline constexpr PanelChannel panelChannels[panelChannelCount] = {
    {"CPU0_CHA", "#1f77b4"}, {"CPU0_CHB", "#ff7f0e"}, {"CPU0_CHC", "#2ca02c"},
    {"CPU0_CHD", "#d62728"}, {"CPU0_CHE", "#9467bd"}, {"CPU0_CHF", "#8c564b"},
    {"CPU0_CHG", "#e377c2"}, {"CPU0_CHH", "#7f7f7f"}, {"CPU0_CHI", "#bcbd22"},
    {"CPU0_CHJ", "#17becf"}, {"CPU0_CHK", "#393b79"}, {"CPU0_CHL", "#637939"},
    {"CPU1_CHA", "#8c6d31"}, {"CPU1_CHB", "#843c39"}, {"CPU1_CHC", "#7b4173"},
    {"CPU1_CHD", "#3182bd"}, {"CPU1_CHE", "#31a354"}, {"CPU1_CHF", "#756bb1"},
    {"CPU1_CHG", "#636363"}, {"CPU1_CHH", "#e6550d"}, {"CPU1_CHI", "#969696"},
    {"CPU1_CHJ", "#6baed6"}, {"CPU1_CHK", "#74c476"}, {"CPU1_CHL", "#fd8d3c"},
};
