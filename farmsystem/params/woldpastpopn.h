// The shared vocabulary of a pasture population: the phenology code that packs a stage and the
// progress within it into one real, and the names of stages, cohorts and concentrations.
#pragma once

#include <array>
#include <string_view>

namespace vdn {

inline constexpr std::array<std::string_view, 7> PastureStageNames = {
    "Vernalizing", "Vegetative",  "Reproductive", "S. Dormant",
    "Senescent",   "Spraytopped", "W. Dormant"};
inline constexpr std::array<std::string_view, 6> PastureCohortNames = {
    "seedling", "established", "senescing", "dead", "litter", "litter2"};
inline constexpr std::array<std::string_view, 3> NutrientConcNames = {"n_conc", "p_conc", "s_conc"};

// The whole part is the stage; the fraction, scaled by stage, the progress. 7 is the end of
// stage 6; anything outside 0..7 reads as senescent.
void decodeStageCode(float code, unsigned char& stage, float& progress);

}  // namespace vdn
