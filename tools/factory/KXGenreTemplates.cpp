/*
 * Holds the groove material of the factory presets: drum patterns written as text, and a table
 * that gives each genre one of them together with its sound families. Patterns are shared, so an
 * edit to one template reaches every genre whose row points to it: dnb serves Drum & Bass, Jungle
 * and Neuro, and house serves Dance, EDM, House, Progressive and Trance. A bar is 16 characters,
 * one for each sixteenth, and a two-bar pattern has 32. A bar line separates alternatives, in the
 * patterns as in the sound names. KXFactoryPresets::checkTemplates() is there to check the
 * patterns and sound names after an edit.
 */
#include "tools/factory/KXGenreTemplates.h"

// Each template reads top to bottom as the eight tracks, left to right as complexity levels 1 to 5.
// The busiest two tracks decide a preset's level, so each level adds one busier layer: a bare pulse,
// then backbeat and a quarter- or off-beat hat, then eighths, then sixteenths or percussion, then
// rolls and a second busy part.

namespace
{
// Four on the floor with off-beat open hats and a clap on 2 and 4.
const KXGrooveTemplate house{
    "house",
    {{
        {"Kick", {"x...x...x...x...", "=", "=", "=", "="}},
        {"Clap|Snare", {"", "....x.......x...", "=", "=", "="}},
        {"Closed Hat", {"", "", ".g.g.g.g.g.g.g.g|.o.g.o.g.o.g.o.g", "=", "xgogxgogxgogxg3g|xgog3gogxgogxgo3"}},
        {"Open Hat", {"", "..o...o...o...o.", "=", "=", "="}},
        {"Rim|Snap|Clap", {"", "", "", "...g......g.....|.......g.......g", "="}},
        {"Conga|Bongo|Tom", {"", "", "", "o..h..o...h.o...|o..o..h...o.h...", "o..lo.h.o..lh.o."}},
        {"Shaker|Tambourine", {"", "", "", "....o.......o...", "ogogogogogogogog"}},
        {"Crash|Noise", {"", "", "x...............................", "=", "="}},
    }}};

// Four on the floor, off-beat open hats, sixteenth hats leaving the off-beats free, rumbling percussion.
const KXGrooveTemplate techno{
    "techno",
    {{
        {"Kick", {"x...x...x...x...", "=", "=", "=", "="}},
        {"Clap|Snare", {"", "", "....x.......x...", "=", "="}},
        {"Closed Hat", {"", "", "oo.ooo.ooo.ooo.o|gx.ggx.ggx.ggx.g", "=", "oo.o3o.ooo.o2o.o"}},
        {"Open Hat", {"", "..x...x...x...x.", "=", "=", "="}},
        {"Rim|Clap|Snap", {"", "......o.......o.|...o......o.....", "=", "=", "="}},
        {"Tom|Conga|Texture", {"", "", "", "o..o..o...o..o..|o..o..o.o...o...", "l..o..h.l..o.h.."}},
        {"Shaker|Cowbell|Woodblock", {"", "", "", "", "..o...o...o...o.|.o...o...o...o.."}},
        {"Ride|Noise|Crash", {"", "", "x...............................", "..o...o...o...o.|x...............................",
                              "="}},
    }}};

// Four on the floor, snare on 2 and 4, off-beat open hats, tambourine and congas.
const KXGrooveTemplate disco{
    "disco",
    {{
        {"Kick", {"x...x...x...x...", "=", "=", "=", "="}},
        {"Snare|Clap", {"", "....x.......x...", "=", "=", "....x.......x..g|....x.......x..."}},
        {"Closed Hat", {"", "", "oo.ooo.ooo.ooo.o", "=", "oo.o3o.ooo.oo2.o"}},
        {"Open Hat", {"", "..o...o...o...o.", "=", "=", "="}},
        {"Clap|Snap", {"", "", "", "", ""}},
        {"Conga|Bongo", {"", "", "", "o..h..o...h.o.h.", "o..h.lo.o.h.l.h."}},
        {"Tambourine|Shaker", {"", "", "....o.......o...", "=", "ogogogogogogogog"}},
        {"Crash", {"", "", "x...............................", "=", "="}},
    }}};

// Kick on 1 and 3, snare on 2 and 4, eighth hats, a crash on the one and tom fills.
const KXGrooveTemplate rock{
    "rock",
    {{
        {"Kick", {"x.......x.......", "x.......x.x.....|x......ox.......", "=", "x.....o.x.x...o.|x.x...o.x.....o.",
                  "x.xx..o.x.xx..o.|xx....o.x.xx..o."}},
        {"Snare", {"....x.......x...", "=", "=", "....x.......x..g|....x..g....x...", "....x..g.g..x..g"}},
        {"Closed Hat", {"", "x...x...x...x...", "x.o.x.o.x.o.x.o.", "=", "xoooxoooxoooxoo2|xooxxoooxooxxo2o"}},
        {"Open Hat", {"", "", "", "..............o.", "="}},
        {"Rim|Stick", {"", "", "", "", ""}},
        {"Tom", {"", "", "", "........................h.h.l.l.|............................hhll", "="}},
        {"Tambourine|Cowbell", {"", "", "", "", "....o.......o..."}},
        {"Crash|Ride", {"x...............................", "=", "=", "=", "="}},
    }}};

// Backbeat on 2 and 4 with a clap or snare, hats from quarters to sixteenths, shaker.
const KXGrooveTemplate pop{
    "pop",
    {{
        {"Kick", {"x.......x.......", "x......ox.......|x.......x.x.....", "=", "x......ox.x.....|x..x....x.x.....",
                  "x......ox.x...o."}},
        {"Clap|Snare", {"....x.......x...", "=", "=", "=", "="}},
        {"Closed Hat", {"", "o...o...o...o...", "x.o.x.o.x.o.x.o.", "xoooxoooxoooxooo", "xoooxoo3xoooxo2o"}},
        {"Open Hat", {"", "", "", "", "..............o."}},
        {"Snap|Clap|Rim", {"", "", "", "", "...........o...."}},
        {"Tom|Conga", {"", "", "", "", ""}},
        {"Shaker|Tambourine", {"", "", "....o.......o...", "o.o.o.o.o.o.o.o.|.o.o.o.o.o.o.o.o", "ogogogogogogogog"}},
        {"Crash", {"x...............................", "=", "=", "=", "="}},
    }}};

// Backbeat under a driving ride, the kick doubling up to sixteenths.
const KXGrooveTemplate heavy{
    "heavy",
    {{
        {"Kick", {"x.......x.......", "x.x.....x.x.....", "=", "x.x.x.x.x.x.x.x.", "xxxxxxxxxxxxxxxx|xoxoxoxoxoxoxoxo"}},
        {"Snare", {"....x.......x...", "=", "=", "=", "="}},
        {"Closed Hat|Ride", {"", "", "x.o.x.o.x.o.x.o.", "=", ""}},
        {"Open Hat", {"", "", "", "", ""}},
        {"Rim|Stick", {"", "", "", "", ""}},
        {"Tom", {"", "", "", "........................hhll....|............................hlll", "="}},
        {"Cowbell", {"", "", "", "", ""}},
        {"Ride|Crash", {"x...............................", "x...x...x...x...", "x...............................", "=",
                        "x.o.x.o.x.o3x.o.|x.o.x.o3x.o.x.o."}},
    }}};

// The train beat: sixteenth snare with the accents on 2 and 4 over a kick on 1 and 3.
const KXGrooveTemplate country{
    "country",
    {{
        {"Kick", {"x.......x.......", "=", "=", "=", "x.....o.x.....o."}},
        {"Snare", {"....x.......x...", "=", "ggggxgggggggxggg", "=", "gg3gxgggggg3xggg"}},
        {"Closed Hat|Shaker", {"", "o...o...o...o...", "", "x.o.x.o.x.o.x.o.", "="}},
        {"Open Hat", {"", "", "", "", ""}},
        {"Rim|Stick", {"", "", "", "", ""}},
        {"Tom", {"", "", "", "", ""}},
        {"Tambourine|Shaker", {"", "", "....o.......o...", "=", "="}},
        {"Crash|Ride", {"x...............................", "=", "=", "=", "="}},
    }}};

// A shuffle: hats and ride on the beat and its last sixteenth, swung towards the triplet.
const KXGrooveTemplate shuffle{
    "shuffle",
    {{
        {"Kick", {"x.......x.......", "=", "=", "x..ox...x..ox...", "="}},
        {"Snare", {"....x.......x...", "=", "=", "=", "....x..g....x..g"}},
        {"Closed Hat|Ride", {"", "x...x...x...x...", "x..ox..ox..ox..o", "=", "x.oox.oox.oox.o3"}},
        {"Open Hat", {"", "", "", "", ""}},
        {"Rim|Stick", {"", "", "", "", ""}},
        {"Tom", {"", "", "", "", ""}},
        {"Tambourine", {"", "", "", "", ""}},
        {"Ride|Crash", {"x...............................", "=", "=", "=", "x..ox..ox..ox..o"}},
    }}};

// Syncopated kick, snare on 2 and 4 with ghost notes, sixteenth hats.
const KXGrooveTemplate funk{
    "funk",
    {{
        {"Kick", {"x.........x.....", "x.........x..o..|x.x.......x.....", "x.........x.....", "x.x.......x..o..",
                  "x.x....o..x..o.."}},
        {"Snare", {"....x.......x...", "=", "....x..g.g..x...", "g..gx..g.g.gx..g", "="}},
        {"Closed Hat", {"", "o...o...o...o...", "x.o.x.o.x.o.x.o.", "xoooxoooxoooxooo", "xooox3ooxoooxo2o"}},
        {"Open Hat", {"", "", "", "", "..............o."}},
        {"Rim|Snap", {"", "", "", "", ""}},
        {"Conga|Bongo", {"", "", "", "", ""}},
        {"Tambourine|Cowbell", {"", "", "", "", "....o.......o..."}},
        {"Crash", {"", "", "x...............................", "=", "="}},
    }}};

// Boom bap: a lazy kick, snare on 2 and 4, swung hats.
const KXGrooveTemplate boombap{
    "boombap",
    {{
        {"Kick", {"x.........x.....", "x......x..x.....|x.........xx....", "=", "x.o....x.ox...o.|x......x.xx..o..",
                  "="}},
        {"Snare|Clap", {"....x.......x...", "=", "=", "....x..g..g.x...", "="}},
        {"Closed Hat", {"", "o...o...o...o...", "x.o.x.o.x.o.x.o.", "=", "xgogxgo3xgogxgog|xgogx3ogxgogxgo2"}},
        {"Open Hat", {"", "", "", "", "......o........."}},
        {"Rim|Snap", {"", "", "", "", ""}},
        {"Conga|Bongo|Texture", {"", "", "", "", ""}},
        {"Shaker|Tambourine", {"", "", "", "", "o.o.o.o.o.o.o.o."}},
        {"Crash|Noise|Texture", {"", "", "", "x...............................", "="}},
    }}};

// Half-time snare on the three, sparse deep kicks, hats that roll.
const KXGrooveTemplate trap{
    "trap",
    {{
        {"Kick", {"x.........x.....", "x......x..x.....", "=", "x......x..x...o.", "x..x...x.xx...x."}},
        {"Clap|Snare", {"........x.......", "=", "=", "=", "........x......g|........x.....g."}},
        {"Closed Hat", {"", "o...o...o...o...", "x.o.x.o.x.o.x.o.", "xoooxoo3xoooxo4o|xooo3oooxooox6oo",
                        "x3ooxoo4xoo6xo4o"}},
        {"Open Hat", {"", "", "", "", "..............o."}},
        {"Rim|Snap", {"", "", "", "", ""}},
        {"Conga|Bongo|Texture|Tom", {"", "", "", "", "o.h.l.o.h..lo.h."}},
        {"Shaker", {"", "", "", "", ""}},
        {"Crash|Noise", {"", "", "x...............................", "=", "="}},
    }}};

// Half time: the snare on the three of each bar, a deep kick on the one.
const KXGrooveTemplate halftime{
    "halftime",
    {{
        {"Kick", {"x...............", "x.........x.....", "=", "x.........x.....|x.x.......x.....", "x.x.......x...o."}},
        {"Snare|Clap", {"........x.......", "=", "=", "=", "="}},
        {"Closed Hat", {"", "o...o...o...o...", "x.o.x.o.x.o.x.o.", "xoo3xoooxo6oxooo|xooox3ooxoooxo4o", "="}},
        {"Open Hat", {"", "", "", "", ""}},
        {"Rim|Snap|Clap", {"", "", "", "", ""}},
        {"Tom|Texture|Conga", {"", "", "", "", "o..h..l.o..h.l.h|l.h.o..h.l.o..h."}},
        {"Shaker", {"", "", "", "", ""}},
        {"Crash|Noise|Texture", {"x...............................", "=", "=", "=", "="}},
    }}};

// Broken beat: the kick off the quarters, snare on 2 and 4 with ghosts.
const KXGrooveTemplate breaks{
    "breaks",
    {{
        {"Kick", {"x.........x.....", "x.x.......x.....|x......x..x.....", "=", "=", "x.x....x..x..o.."}},
        {"Snare", {"....x.......x...", "=", "=", "....x..g.g..x..g", "..g.x..g.g.gx.g."}},
        {"Closed Hat", {"", "o...o...o...o...", "x.o.x.o.x.o.x.o.", "=", "xooox3ooxoooxo2o"}},
        {"Open Hat", {"", "", "", "", "......o........."}},
        {"Rim|Snap", {"", "", "", "", ""}},
        {"Conga|Tom", {"", "", "", "", ""}},
        {"Shaker", {"", "", "", "", ""}},
        {"Crash|Ride", {"", "", "x...............................", "=", "="}},
    }}};

// The two-step: kick on the one and the and of three, snare on 2 and 4.
const KXGrooveTemplate dnb{
    "dnb",
    {{
        {"Kick", {"x.........x.....", "=", "=", "=", "x.........x..o..|x.x.......x....."}},
        {"Snare", {"....x.......x...", "=", "=", "..g.x..g.g..x.g.", "="}},
        {"Closed Hat|Ride", {"", "..o...o...o...o.", "x.o.x.o.x.o.x.o.", "=", "xooox3ooxoooxo2o|xoo3xoooxo3oxooo"}},
        {"Open Hat", {"", "", "", "", ""}},
        {"Rim|Snap", {"", "", "", "", ""}},
        {"Conga|Tom", {"", "", "", "", ""}},
        {"Shaker|Ride", {"", "", "", "", "ogogogogogogogog"}},
        {"Crash|Noise", {"x...............................", "=", "=", "=", "="}},
    }}};

// UK two-step: skipping kicks, swung sixteenth hats.
const KXGrooveTemplate garage{
    "garage",
    {{
        {"Kick", {"x.........x.....", "x.........x.....|x......x..x.....", "=", "=", "x......x..x..o.."}},
        {"Snare|Clap", {"....x.......x...", "=", "=", "....x.......x..g", "....x..g....x..g"}},
        {"Closed Hat", {"", "..o...o...o...o.", "..o.o.o...o.o.oo|.oo..oo..oo..oo.", "oooooo.ooooooo.o", "o3ooooo.ooo2ooo."}},
        {"Open Hat", {"", "", "", "......o.......o.", "="}},
        {"Rim|Snap", {"", "", "", "", ""}},
        {"Conga|Bongo", {"", "", "", "o..h..o...o.h...", "o..h.lo...o.h.l."}},
        {"Shaker", {"", "", "", "", ""}},
        {"Crash", {"", "", "x...............................", "=", "="}},
    }}};

// The one drop: kick and rim together on the three, nothing on the one.
const KXGrooveTemplate reggae{
    "reggae",
    {{
        {"Kick", {"........x.......", "=", "=", "=", "="}},
        {"Rim|Snare", {"........x.......", "=", "=", "=", "........x.....g."}},
        {"Closed Hat", {"", "..o...o...o...o.", "x.o.x.o.x.o.x.o.", "=", "x.ooxo3ox.ooxo2o"}},
        {"Open Hat", {"", "", "", "..............o.", "="}},
        {"Snap|Clap", {"", "", "", "", ""}},
        {"Bongo|Conga", {"", "", "", "o..o..o.o..o..o.", "o..h..o.l..h..o."}},
        {"Shaker|Woodblock", {"", "", "", "", ""}},
        {"Crash|Noise", {"", "", "x...............................", "=", "="}},
    }}};

// Ska: the off-beat upstroke on the hats over kick and snare.
const KXGrooveTemplate ska{
    "ska",
    {{
        {"Kick", {"x.......x.......", "=", "=", "=", "="}},
        {"Snare", {"....x.......x...", "=", "=", "=", "....x.......x..g"}},
        {"Closed Hat|Open Hat", {"", "..x...x...x...x.", "=", "=", "="}},
        {"Open Hat", {"", "", "", "", ""}},
        {"Rim", {"", "", "", "", ""}},
        {"Tom|Bongo", {"", "", "", "o.....o...o..h..", "o..h..o.l.o..h.."}},
        {"Tambourine|Shaker", {"", "", "o.o.o.o.o.o.o.o.", "=", "ogo3ogogogo2ogog"}},
        {"Crash|Ride", {"x...............................", "=", "=", "=", "="}},
    }}};

// Dembow: kick on every beat, the snare on the last sixteenth of one and the and of two.
const KXGrooveTemplate dembow{
    "dembow",
    {{
        {"Kick", {"x...x...x...x...", "=", "=", "=", "="}},
        {"Snare|Rim|Clap", {"", "...o..o....o..o.", "=", "=", "="}},
        {"Closed Hat|Shaker", {"", "", "x.o.x.o.x.o.x.o.", "=", "xo3oxoooxoo2xooo"}},
        {"Open Hat", {"", "", "", "", ""}},
        {"Snap", {"", "", "", "", ""}},
        {"Bongo|Conga|Tom", {"", "", "", "o..h..o...h.o...", "o..h.lo.o.h.l.h."}},
        {"Woodblock|Cowbell|Clave", {"", "", "", "", ""}},
        {"Crash|Noise", {"", "", "x...............................", "=", "="}},
    }}};

// Son clave (3-2 or 2-3) on the clave track, conga tumbao, bell on the beat, the bass anticipated.
const KXGrooveTemplate latin{
    "latin",
    {{
        {"Kick", {"", "...x.......x....|...x......x.....", "=", "=", "x..x...x...x...x"}},
        {"Rim|Woodblock", {"", "", "", "", ""}},
        {"Shaker|Closed Hat", {"", "", "o.o.o.o.o.o.o.o.", "=", "o3o.o.o.o2o.o.o."}},
        {"Open Hat", {"", "", "", "", ""}},
        {"Cowbell", {"", "", "", "x...x...x...x...", "="}},
        {"Conga|Bongo", {"", "......o.......hh", "=", "......o.l.o...hh", "g.l.o.hhg.l.o.hh"}},
        {"Clave", {"x.....x.....x.......x...x.......|....x...x.......x.....x.....x...", "=", "=", "=", "="}},
        {"Crash|Ride", {"", "", "", "x...............................", "="}},
    }}};

// Bossa nova: the Brazilian clave on the rim, the bass drum in two.
const KXGrooveTemplate bossa{
    "bossa",
    {{
        {"Kick", {"x......ox......o", "=", "=", "x..ox..ox..ox..o", "="}},
        {"Snare", {"", "", "", "", ""}},
        {"Closed Hat|Shaker", {"", "", "", "", "oooooo3ooooooo2o"}},
        {"Open Hat", {"", "", "", "", ""}},
        {"Snap", {"", "", "", "", ""}},
        {"Conga|Bongo", {"", "", "", "", ""}},
        {"Rim|Stick|Clave", {"", "x..x..x.........x..x..x.........", "x..x..x...x..x..", "=", "="}},
        {"Ride|Crash", {"", "", "", "", ""}},
    }}};

// Afrobeat: rumba clave or bell, syncopated kick, busy sixteenth hats and congas.
const KXGrooveTemplate afro{
    "afro",
    {{
        {"Kick", {"", "x.....x..x......|x......x..x.....", "=", "=", "x.....x..x...o.."}},
        {"Snare|Rim", {"", "", "....x.......x...", "=", "....x..g....x..."}},
        {"Closed Hat|Shaker", {"", "", "x.oxo.oxx.oxo.ox", "=", "x3oxo.oxx.ox2.ox"}},
        {"Open Hat", {"", "", "", "", ""}},
        {"Snap", {"", "", "", "", ""}},
        {"Conga|Bongo|Tom", {"", "", "", "o..h..o...h.o.h.", "o..h.lo.o.h.l.h."}},
        {"Clave|Cowbell|Woodblock", {"x.....x......x......x...x.......|....x...x.......x.....x.....x...", "=", "=",
                                     "=", "="}},
        {"Crash|Noise|Texture", {"", "", "", "", "x..............................."}},
    }}};

// Balkan: the 3+3+2 of the kick, answered by the snare.
const KXGrooveTemplate balkan{
    "balkan",
    {{
        {"Kick", {"x.....x.....x...", "=", "=", "=", "x.....x.....x.o."}},
        {"Snare|Clap", {"", "...x.....x....x.", "=", "=", "="}},
        {"Closed Hat", {"", "", "x.o.o.x.o.o.x.o.", "=", "x.o3o.x.o.o2x.o."}},
        {"Open Hat", {"", "", "", "", ""}},
        {"Rim", {"", "", "", "", ""}},
        {"Tom|Conga|Bongo", {"", "", "", "l..h..l.h..h.h..", "="}},
        {"Tambourine|Cowbell", {"", "", "", "", ""}},
        {"Crash", {"", "", "x...............................", "=", "="}},
    }}};

// Rumba flamenca: palmas on the off-beats, cajón bass and slap.
const KXGrooveTemplate flamenco{
    "flamenco",
    {{
        {"Kick|Tom|Conga", {"", "x.....x...x.....", "=", "=", "="}},
        {"Clap|Snap", {"..x...x...x...x.", "=", "=", "=", "..x3..x...x2..x."}},
        {"Shaker|Tambourine", {"", "", "o.o.o.o.o.o.o.o.", "=", "o3o.o.o2o.o.o.o."}},
        {"Open Hat", {"", "", "", "", ""}},
        {"Snare|Rim", {"", "", "....x.......x...", "=", "="}},
        {"Bongo|Conga", {"", "", "", "o..h..o...h.o...", "="}},
        {"Woodblock", {"", "", "", "", ""}},
        {"Crash|Noise", {"", "", "", "", ""}},
    }}};

// Swing: the ride's spang-a-lang, hi-hat on 2 and 4, feathered kick, comping snare.
const KXGrooveTemplate jazz{
    "jazz",
    {{
        {"Kick", {"", "", "g...g...g...g...", "=", "="}},
        {"Snare", {"", "", "......g.....g...|..g.......g.....", "..g...g.g..g...g", "g.3.g..gg.3.g.gg"}},
        {"Closed Hat", {"", "....x.......x...", "=", "=", "="}},
        {"Open Hat", {"", "", "", "", ""}},
        {"Rim|Stick", {"", "", "", "", ""}},
        {"Tom", {"", "", "", "", ""}},
        {"Shaker", {"", "", "", "", ""}},
        {"Ride", {"x...x...x...x...", "x...x..ox...x..o", "=", "x..ox..ox..ox..o", "x.gox.gox.gox.go"}},
    }}};

// Sparse: a soft pulse, shakers, tuned percussion and textures.
const KXGrooveTemplate sparse{
    "sparse",
    {{
        {"Kick", {"x...............................", "x.........x.....", "=", "=", "="}},
        {"Snare", {"", "", "", "", ""}},
        {"Closed Hat", {"", "", "", "", ""}},
        {"Open Hat", {"", "", "", "", ""}},
        {"Snap", {"", "", "", "", ""}},
        {"Tom|Conga|Texture", {"................l...............", "=", "=", "l...h..o..l...h.", "l..oh..o..l.o.h."}},
        {"Shaker|Tambourine", {"", "o...o...o...o...", "o.o.o.o.o.o.o.o.", "=", "o3o.o.o.o.o2o.o."}},
        {"Texture|Noise|Crash", {"x...............................", "=", "=", "=", "="}},
    }}};

// Orchestral: timpani-like toms, a marching snare, cymbal swells.
const KXGrooveTemplate orchestral{
    "orchestral",
    {{
        {"Kick|Tom", {"", "", "", "", ""}},
        {"Snare", {"", "x..ox..ox...x...", "=", "x.3ox.3ox.3.x.4.", "="}},
        {"Closed Hat", {"", "", "", "", ""}},
        {"Open Hat", {"", "", "", "", ""}},
        {"Rim", {"", "", "", "", ""}},
        {"Tom", {"l...............l...............", "=", "l...l...l..hl...", "=", "lllholhllhollohl"}},
        {"Tambourine", {"", "", "", "", ""}},
        {"Crash", {"x...............................", "=", "=", "=", "="}},
    }}};

// Glitch: stuttering kicks, rolls and crushed textures.
const KXGrooveTemplate glitch{
    "glitch",
    {{
        {"Kick", {"x.....x.........", "x.....x...x.....", "=", "=", "="}},
        {"Snare|Clap|Snap", {"", "....x.......x...", "=", "=", "="}},
        {"Closed Hat|Texture", {"", "", "x.x.xx.x.x.xx.x.", "x.3.xx.x.4.xx.x.", "="}},
        {"Open Hat", {"", "", "", "", ""}},
        {"Texture|Noise", {"...........x....", "", "", "", "2.o4.o.2.6o.3.o."}},
        {"Tom|Conga", {"", "", "", "", ""}},
        {"Shaker", {"", "", "", "", ""}},
        {"Noise|Texture", {"", "", "", "", ""}},
    }}};

// Electro: drum-machine funk, kick on the one and its answer, claps on 2 and 4, cowbell.
const KXGrooveTemplate electro{
    "electro",
    {{
        {"Kick", {"x......x........", "x......x..x.....", "=", "=", "="}},
        {"Clap|Snare", {"....x.......x...", "=", "=", "=", "="}},
        {"Closed Hat", {"", "o...o...o...o...", "x.o.x.o.x.o.x.o.", "xoooxoooxoooxooo", "xoooxoo3xoooxo2o"}},
        {"Open Hat", {"", "", "", "", ""}},
        {"Rim|Snap", {"", "", "", "", ""}},
        {"Tom", {"", "", "", "", ""}},
        {"Cowbell|Clave", {"", "", "", "o.o..o.o..o.o..o", "="}},
        {"Crash|Noise", {"", "", "x...............................", "=", "="}},
    }}};

// Modern R&B: a sparse kick, clap on 2 and 4, hats with rolls, rim and shaker.
const KXGrooveTemplate rnb{
    "rnb",
    {{
        {"Kick", {"x.........x.....", "=", "x......x..x.....", "x......x.ox.....", "="}},
        {"Clap|Snare", {"....x.......x...", "=", "=", "=", "="}},
        {"Closed Hat", {"", "o...o...o...o...", "x.o.x.o.x.o.x.o.", "xoooxo3oxoooxo4o", "="}},
        {"Open Hat", {"", "", "", "", ""}},
        {"Rim|Snap", {"", "", "", "", "..o..o....o..o.o"}},
        {"Conga|Bongo", {"", "", "", "", ""}},
        {"Shaker", {"", "", "", "", "ogogogogogogogog"}},
        {"Crash|Noise", {"", "", "x...............................", "=", "="}},
    }}};

// Shared by the rows for Caribbean, Dance, Electro and Garage. Minimal, Progressive and Trance
// spell out the same word, so a change here doesn't reach them. The text is a family name and has
// to keep the spelling of one.
const char* const electronic = "electronic";
} // namespace

namespace KXGenreTemplates
{
// Gives the genre rows that the preset plans point into. The table is built on the first call and
// isn't changed afterwards, so a pointer to a row, such as the style in KXFactoryPresetPlan, stays
// valid until the program ends. The rows hold only the addresses of the templates above, which
// live just as long.
const std::vector<KXGenreStyle>& styles()
{
    // Rows that share a template are told apart by their other columns: Metal and Punk both use
    // heavy, but name the families hard and natural in opposite order. Several families in one
    // text are separated by spaces, unlike the sounds, which use a bar line. The list at the end
    // of Folk and Tribal goes by position, with nullptr for the places it skips: Folk's third
    // entry stands at the place of country's Closed Hat|Shaker track, and Tribal's sixth and
    // seventh at those of afro's conga and clave tracks. To give one genre its own groove, add a
    // template and point its row there; editing the shared one changes the others too.
    static const std::vector<KXGenreStyle> table{
        {"Afro", &afro, "natural electronic", 10, true},
        {"Ambient", &sparse, "electronic natural", 0, false},
        {"Americana", &country, "natural", 8, false},
        {"Balkan Music", &balkan, "natural", 0, false},
        {"Bass", &halftime, "boom hard", 0, false},
        {"Bit Music", &electro, "lofi", 0, false},
        {"Bluegrass", &country, "natural", 12, false},
        {"Blues", &shuffle, "natural", 65, false},
        {"Bossa Nova", &bossa, "natural", 15, false},
        {"Breakbeat", &breaks, "electronic natural", 10, true},
        {"Breaks", &breaks, "electronic hard", 8, false},
        {"Broken Beat", &breaks, "natural electronic", 25, false},
        {"Caribbean", &dembow, electronic, 0, false},
        {"Chill Out", &boombap, "lofi natural", 25, false},
        {"Classical", &orchestral, "natural boom", 0, false},
        {"Country", &country, "natural", 8, false},
        {"Dance", &house, electronic, 0, true},
        {"Dubstep", &halftime, "boom hard electronic", 0, true},
        {"Disco", &disco, "natural electronic", 5, true},
        {"Downtempo", &boombap, "lofi electronic", 30, false},
        {"Drone", &sparse, "boom electronic", 0, false},
        {"Drum & Bass", &dnb, "electronic hard", 0, true},
        {"Dub", &reggae, "natural lofi", 20, false},
        {"EDM", &house, "electronic hard", 0, true},
        {"Electro", &electro, electronic, 0, false},
        {"Electronica", &breaks, "electronic lofi", 10, false},
        {"Experimental", &glitch, "lofi hard electronic", 0, false},
        {"Flamenco", &flamenco, "natural", 0, false},
        {"Folk", &country, "natural", 10, false, {nullptr, nullptr, "Shaker|Tambourine"}},
        {"Funk", &funk, "natural electronic", 12, true},
        {"Future", &halftime, "electronic boom", 0, false},
        {"Garage", &garage, electronic, 55, false},
        {"Glitch", &glitch, "lofi electronic", 0, false},
        {"Gospel", &funk, "natural", 20, false},
        {"Grime", &halftime, "hard electronic", 0, false},
        {"Hardcore", &techno, "hard", 0, false},
        {"Hip Hop", &boombap, "natural boom lofi", 55, true},
        {"House", &house, "electronic natural", 0, true},
        {"IDM", &glitch, "electronic lofi", 0, false},
        {"Indie", &rock, "natural lofi", 0, false},
        {"Industrial", &techno, "hard lofi", 0, false},
        {"Jazz", &jazz, "natural", 62, true},
        {"Jungle", &dnb, "natural hard", 10, false},
        {"Latin", &latin, "natural", 0, true},
        {"Lo-Fi", &boombap, "lofi", 60, true},
        {"Metal", &heavy, "hard natural", 0, false},
        {"Minimal", &techno, "electronic", 0, false},
        {"Neuro", &dnb, "hard electronic", 0, false},
        {"New Age", &sparse, "natural electronic", 0, false},
        {"Pop", &pop, "electronic natural", 0, true},
        {"Progressive", &house, "electronic", 0, false},
        {"Psytrance", &techno, "electronic hard", 0, false},
        {"Punk", &heavy, "natural hard", 0, false},
        {"R&B", &rnb, "electronic boom", 15, true},
        {"Reggae", &reggae, "natural", 15, true},
        {"Rock", &rock, "natural", 0, true},
        {"Ska", &ska, "natural", 0, false},
        {"Soul", &funk, "natural lofi", 18, false},
        {"Soundtrack", &orchestral, "boom natural electronic", 0, false},
        {"Techno", &techno, "hard electronic", 0, true},
        {"Trance", &house, "electronic", 0, true},
        {"Trap", &trap, "boom electronic", 0, true},
        {"Tribal", &afro, "natural boom", 0, false, {nullptr, nullptr, nullptr, nullptr, nullptr, "Tom", "Woodblock|Clave"}},
        {"Trip Hop", &boombap, "lofi boom", 40, false},
        {"Tropical", &dembow, "electronic natural", 0, false},
        {"Urban", &rnb, "boom electronic", 10, false},
        {"World", &afro, "natural", 5, false},
    };
    // Returned by reference: a caller that copied the table and kept pointers into the copy would
    // lose them with it.
    return table;
}
} // namespace KXGenreTemplates
