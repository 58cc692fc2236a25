#pragma once

// The lift's travel in whole steps: 0 is the lowest position, 9 the highest. The panel refuses
// a step beyond either end; the report reads a refused step there as a step in that direction.
inline constexpr int lowestPosition = 0;
inline constexpr int highestPosition = 9;
