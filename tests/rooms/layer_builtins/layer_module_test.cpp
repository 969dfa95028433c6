/*
 * Checks that the layer module registers its builtins as one unbroken run of function indices, in
 * a set order and with set argument counts. Families holds the expected names, and ExpectedOrder
 * flattens them into the order of registration, moving four names out of their families. The test
 * looks up the index of the first name and compares entry by entry from there, so a name missing,
 * added or moved inside the run puts the entries after it out of step.
 */
#include "layer_builtin_call.h"

#include "core/builtins/builtin_function_table.h"

#include <map>
#include <set>

namespace {

// Names that share one argument count. The order of the names in a row, and of the rows in a
// family, is itself expected, because the table is flattened exactly as written.
struct Row {
    int32_t argumentCount;
    std::vector<std::string> names;
};

// The module's names by family and registered argument count.
const std::vector<std::vector<Row>> Families = {
    // layers
    {
        {0, {"layer_get_target_room", "layer_reset_target_room", "layer_get_all", "layer_is_draw_depth_forced", "layer_get_forced_depth"}},
        {1, {"layer_get_id", "layer_get_id_at_depth", "layer_get_depth", "layer_destroy", "layer_destroy_instances", "layer_get_visible", "layer_exists", "layer_get_x", "layer_get_y", "layer_get_hspeed", "layer_get_vspeed", "layer_get_script_begin", "layer_get_script_end", "layer_get_shader", "layer_set_target_room", "layer_get_all_elements", "layer_get_name", "layer_get_element_layer", "layer_get_element_type", "instance_activate_layer", "instance_deactivate_layer", "layer_instance_get_instance"}},
        {2, {"layer_create", "layer_add_instance", "layer_has_instance", "layer_set_visible", "layer_x", "layer_y", "layer_hspeed", "layer_vspeed", "layer_script_begin", "layer_script_end", "layer_shader", "layer_depth", "layer_element_move", "layer_force_draw_depth"}},
    },
    // background elements
    {
        {1, {"layer_background_get_id", "layer_background_destroy", "layer_background_get_visible", "layer_background_get_sprite", "layer_background_get_htiled", "layer_background_get_vtiled", "layer_background_get_xscale", "layer_background_get_yscale", "layer_background_get_stretch", "layer_background_get_blend", "layer_background_get_alpha", "layer_background_get_index", "layer_background_get_speed"}},
        {2, {"layer_background_exists", "layer_background_create", "layer_background_visible", "layer_background_htiled", "layer_background_vtiled", "layer_background_xscale", "layer_background_yscale", "layer_background_stretch", "layer_background_blend", "layer_background_alpha", "layer_background_index", "layer_background_speed", "layer_background_sprite", "layer_background_change"}},
    },
    // sprite elements
    {
        {1, {"layer_sprite_destroy", "layer_sprite_get_sprite", "layer_sprite_get_index", "layer_sprite_get_speed", "layer_sprite_get_xscale", "layer_sprite_get_yscale", "layer_sprite_get_angle", "layer_sprite_get_blend", "layer_sprite_get_alpha", "layer_sprite_get_x", "layer_sprite_get_y"}},
        {2, {"layer_sprite_get_id", "layer_sprite_exists", "layer_sprite_change", "layer_sprite_index", "layer_sprite_speed", "layer_sprite_xscale", "layer_sprite_yscale", "layer_sprite_angle", "layer_sprite_blend", "layer_sprite_alpha", "layer_sprite_x", "layer_sprite_y"}},
        {4, {"layer_sprite_create"}},
    },
    // tilemaps and tilesets
    {
        {0, {"tilemap_get_global_mask"}},
        {1, {"layer_tilemap_get_id", "layer_tilemap_destroy", "tilemap_get_tileset", "tilemap_get_tile_width", "tilemap_get_tile_height", "tilemap_get_width", "tilemap_get_height", "tilemap_set_width", "tilemap_set_height", "tilemap_get_x", "tilemap_get_y", "tilemap_set_global_mask", "tilemap_get_mask", "tilemap_get_frame", "tileset_get_texture", "tileset_get_uvs", "tileset_get_name", "tileset_get_info"}},
        {2, {"layer_tilemap_exists", "tilemap_tileset", "tilemap_x", "tilemap_y", "tilemap_clear", "tilemap_set_mask"}},
        {3, {"tilemap_get", "tilemap_get_at_pixel", "tilemap_get_cell_x_at_pixel", "tilemap_get_cell_y_at_pixel", "draw_tilemap"}},
        {4, {"tilemap_set", "tilemap_set_at_pixel"}},
        {5, {"draw_tile"}},
        {6, {"layer_tilemap_create"}},
    },
    // tile data words
    {
        {1, {"tile_set_empty", "tile_get_empty", "tile_get_index", "tile_get_flip", "tile_get_mirror", "tile_get_rotate"}},
        {2, {"tile_set_index", "tile_set_flip", "tile_set_mirror", "tile_set_rotate"}},
    },
    // tile elements
    {
        {1, {"layer_tile_destroy", "layer_tile_get_sprite", "layer_tile_get_xscale", "layer_tile_get_yscale", "layer_tile_get_blend", "layer_tile_get_alpha", "layer_tile_get_x", "layer_tile_get_y", "layer_tile_get_region", "layer_tile_get_visible"}},
        {2, {"layer_tile_exists", "layer_tile_change", "layer_tile_xscale", "layer_tile_yscale", "layer_tile_blend", "layer_tile_alpha", "layer_tile_x", "layer_tile_y", "layer_tile_visible"}},
        {5, {"layer_tile_region"}},
        {8, {"layer_tile_create"}},
    },
    // sequence elements
    {
        {1, {"layer_sequence_destroy", "layer_sequence_pause", "layer_sequence_play", "layer_sequence_get_x", "layer_sequence_get_y", "layer_sequence_get_angle", "layer_sequence_get_xscale", "layer_sequence_get_yscale", "layer_sequence_get_headpos", "layer_sequence_get_headdir", "layer_sequence_get_sequence", "layer_sequence_get_instance", "layer_sequence_is_paused", "layer_sequence_is_finished", "layer_sequence_get_speedscale", "layer_sequence_get_length", "sequence_instance_exists"}},
        {2, {"layer_sequence_exists", "layer_sequence_x", "layer_sequence_y", "layer_sequence_angle", "layer_sequence_xscale", "layer_sequence_yscale", "layer_sequence_headpos", "layer_sequence_headdir", "layer_sequence_speedscale"}},
        {4, {"layer_sequence_create"}},
    },
};

// The values index Families directly, so they must stay in the order of its blocks: FamilySprites
// is 2, the third block. A family inserted in one place has to be inserted in the other too.
enum Family { FamilyLayers, FamilyBackgrounds, FamilySprites, FamilyTilemaps, FamilyTileWords, FamilyTiles, FamilySequences };

// The family order of registration: a few names of the layer and sequence families register in
// places of their own.
std::vector<std::pair<std::string, int32_t>> ExpectedOrder()
{
    // These names stay in their family's rows, which gives them an argument count, but add leaves
    // them out of the order until addApart places them.
    const std::set<std::string> apart = {"instance_activate_layer", "instance_deactivate_layer",
                                         "layer_instance_get_instance", "sequence_instance_exists"};
    // Filled by add and read by addApart, so a family must be added before one of its set-apart
    // names is placed.
    std::map<std::string, int32_t> counts;
    std::vector<std::pair<std::string, int32_t>> order;
    auto add = [&](Family family) {
        for (const Row& row : Families[family])
            for (const std::string& name : row.names) {
                // Recorded before the test for set-apart names, since addApart has no other source
                // for their counts.
                counts[name] = row.argumentCount;
                if (!apart.contains(name)) order.emplace_back(name, row.argumentCount);
            }
    };
    // at() throws for a name that no added family has listed, so a misspelt name or a call made
    // too early stops the test instead of expecting a count of 0.
    auto addApart = [&](const char* name) { order.emplace_back(name, counts.at(name)); };
    add(FamilyLayers);
    add(FamilyBackgrounds);
    add(FamilySprites);
    // The layer family gives 38 entries without its three set-apart names, backgrounds 27 and
    // sprites 24, so this name is expected 89 places after the first.
    addApart("instance_activate_layer");
    addApart("instance_deactivate_layer");
    add(FamilyTilemaps);
    add(FamilyTileWords);
    add(FamilyTiles);
    // Belongs to the layer family by its row, yet is expected between the tile and the sequence
    // elements, 156 places after the first name.
    addApart("layer_instance_get_instance");
    add(FamilySequences);
    // Its row has one argument, but it comes after the sequence names with two and four, as the
    // last entry of the run, 183 places after the first.
    addApart("sequence_instance_exists");
    return order;
}

TEST(LayerModule, RegistersItsNamesWithTheirCountsInFamilyOrder)
{
    LayerModule_RegisterOnce();
    const std::vector<std::pair<std::string, int32_t>> expected = ExpectedOrder();
    // Guards the table itself: a name dropped from Families would otherwise only shorten the loop
    // or shift the comparison. Adding a builtin to the module means changing this number as well.
    ASSERT_EQ(expected.size(), 184u);
    // Only the start of the run is looked up, so the test does not depend on how many functions
    // were registered before the module.
    const int32_t first = Builtin_FindIndex("layer_get_target_room");
    ASSERT_GE(first, 0);
    for (size_t i = 0; i < expected.size(); ++i) {
        const char* name = nullptr;
        BuiltinFn function = nullptr;
        // No row uses -2, so a count that the lookup left unwritten cannot pass for a match.
        int32_t count = -2;
        Function_GetEntry(first + int32_t(i), &name, &function, &count);
        // Has to stop the test, because the next check compares the text with a std::string and
        // cannot take a null pointer.
        ASSERT_NE(name, nullptr) << expected[i].first;
        EXPECT_EQ(name, expected[i].first) << i;
        EXPECT_EQ(count, expected[i].second) << name;
    }
    const char* name = nullptr;
    BuiltinFn sprite = nullptr, change = nullptr;
    int32_t count = 0;
    // Both names must lead to the same function, so a change to one of them cannot leave the other
    // behind.
    Function_GetEntry(Builtin_FindIndex("layer_background_sprite"), &name, &sprite, &count);
    Function_GetEntry(Builtin_FindIndex("layer_background_change"), &name, &change, &count);
    EXPECT_EQ(sprite, change);
}

}  // namespace
