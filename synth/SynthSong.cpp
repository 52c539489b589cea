// The song: eighteen note texts at 130 beats a minute, played by 28 rows of
// instrument settings. The harmony turns Am F C G, two bars a chord.
#include "Synth.h"

namespace {

// Letters are notes (A to G, "#" sharp, "%" flat), digits octaves ("3" is the
// octave from A440 up), "." a rest of one step, "-" of four. The drum texts
// hit with "x" (noise voices have no pitch to speak of) and begin each bar
// with its octave.

// a: the opening pad, one long note every four beats, two a chord; every
// third round spread wider.
const char text_a[] =
    "1ACF2A1EG2BD" "1ACF2A1EG2BD" "1A2C1F2A1E2G1B2D"
    "1ACF2A1EG2BD" "1ACF2A1EG2BD" "1A2C1F2A1E2G1B2D"
    "1A2C";

// b: the resonant pad above it, a second voice on the same chords.
const char text_b[] =
    "2E3ACA2GEDB" "E3ACA2GEDB" "E3ACA2GEDB" "E3ACA2GEDB" "E3ACA2GEDB"
    "E3ACA";

// c: the first arpeggio, sixteenths with gaps that its echoes fill, lifting
// an octave for the last bar.
const char text_c[] =
    "3A.CE..E.CA..A.CE..E.CA..A.CE..E."
    "A.CF..F.CA..A.CF..F.CA..A.CF..F."
    "C.EG..G.EC..C.EG..G.EC..C.EG..G."
    "B.DG..G.DB..B.DG4..G.DB..B.DG..G.";

// d: the second arpeggio, three-note cells and rests for the echoes to fill,
// some cells running on.
const char text_d[] =
    "EC.A-CA.E-AE.C-CE.A.C.."
    "FC.A-CA.F.C..AF.C-CF.A.C.."
    "GE.C-EC.G.E..CG.E-EG.C.E.."
    "GD.B-DB.G.D..BG.D-DG.B.D.."
    "EC.A-CA.E.C..AE.C-CE.A.C.."
    "FC.A-CA.F-AF.C-CF.A.C..";

// e: ticking hats between the beats, two bars a line.
const char text_e[] =
    ".x.x.xx..x.x.x.x.x.x.xx..x.x.xxx" ".x.x.xx..x.x.x.x.x.x.xx..x.x.xxx"
    ".x.x.xx..x.x.x.x.x.x.xx..x.x.xxx" ".x.x.xx..x.x.x.x.x.x.xx..x.x.xxx"
    ".x.x.xx..x.x.x.x.x.x.xx..x.x.xxx" ".x.x.xx..x.x.x.x.x.x.xx..x.x.xxx"
    ".x.x.xx..x.x.x.x.x.x.xx..x.x.xxx" ".x.x.xx..x.x.x.x.x.x.xx..x.x.xxx";

// f: the kick on every beat, half-beat steps.
const char text_f[] =
    "1D.D.D.D.1D.D.D.D.1D.D.D.D.1D.D.D.D." "1D.D.D.D.1D.D.D.D.1D.D.D.D.1D.D.D.DD"
    "1D.D.D.D.1D.D.D.D.1D.D.D.D.1D.D.D.D." "1D.D.D.D.1D.D.D.D.1D.D.D.D.1D.D....."
    "1D.D.D.D.1D.D.D.D.1D.D.D.D.1D.D.D.D." "1D.D.D.D.1D.D.D.D.1D.D.D.D.1D.D.D.DD"
    "1D.D.D.D.1D.D.D.D.1D.D.D.D.1D.D.D.D." "1D.D.D.D.1D.D.D.D.1D.D.D.D.1D.D.D.DD";

// g: short hats on the beats, from the ninth bar.
const char text_g[] =
    "3........3........3........3........" "3........3........3........3........"
    "3x.x.x.x.3x.x.x.x.3x.x.x.x.3x.x.x.x." "3x.x.x.x.3x.x.x.x.3x.x.x.x.3x.x.x.x."
    "3x.x.x.x.3x.x.x.x.3x.x.x.x.3x.x.x.x." "3x.x.x.x.3x.x.x.x.3x.x.x.x.3x.x.x.x."
    "3x.x.x.x.3x.x.x.x.3x.x.x.x.3x.x.x.x." "3x.x.x.x.3x.x.x.x.3x.x.x.x.3x.x.x.x.";

// h: long hats between them.
const char text_h[] =
    "3.x.x.x.x3.x.x.x.x3.x.x.x.x3.x.x.x.x" "3.x.x.x.x3.x.x.x.x3.x.x.x.x3.x.x.x.x"
    "3.x.x.x.x3.x.x.x.x3.x.x.x.x3.x.x.x.x" "3.x.x.x.x3.x.x.x.x3.x.x.x.x3.x.x.x.x"
    "3.x.x.x.x3.x.x.x.x3.x.x.x.x3.x.x.x.x" "3.x.x.x.x3.x.x.x.x3.x.x.x.x3.x.x.x.x"
    "3.x.x.x.x3.x.x.x.x3.x.x.x.x3.x.x.x.x" "3.x.x.x.x3.x.x.x.x3.x.x.x.x3.x.x.x.x";

// i: the snare, quarter-beat steps: on four alone for four bars, then on two
// and four with a fill every eighth bar.
const char text_i[] =
    "2............B...2............B...2............B...2............B..."
    "2....B.......B...2....B.......B...2....B.......B...2....B.......B.BB"
    "2....B.......B...2....B.......B...2....B.......B...2....B.......B..."
    "2....B.......B...2....B.......B...2....B.......B...2....B...B.B.BBBB"
    "2....B.......B...2....B.......B...2....B.......B...2....B.......B..."
    "2....B.......B...2....B.......B...2....B.......B...2....B.......B.BB"
    "2....B.......B...2....B.......B...2....B.......B...2....B.......B..."
    "2....B.......B...2....B.......B...2....B.......B...2....B..B.BB.BBBB";

// j: the closing pad, one note a chord: C B A F.
const char text_j[] = "2C.B.A.F.C.B.A.F.C";

// k: the long closing notes, one a chord, ending up the A minor chord.
const char text_k[] = "2G3D3C2A.3D3E3C3E3D2A3C3E4A";

// l: the plucked line, rolling off the beat with octave jumps, plain through
// the break.
const char text_l[] =
    "1.CCC.C2C1C.CCC.C2C1C.CCC.C2C1C.CCC.C2C1C" ".GGG.G2G1G.GGG.G2G1G.GGG.G2G1G.GGG.G2G1G"
    ".AAA.A2A1A.AAA.A2A1A.AAA.A2A1A.AAA.A2A1A" ".FFF.F2F1F.FFF.F2F1F.FFF.F2F1F.FFF.F2F1F"
    ".CCC.C2C1C.CCC.C2C1C.CCC.C2C1C.CCC.C2C1C" ".GGG.G2G1G.GGG.G2G1G.GGG.G2G1G.GGG.G2G1G"
    ".AAA.A2A1A.AAA.A2A1A.AAA.A2A1A.AAA.A2A1A" ".FFF.F2F1F.FFF.F2F1F.FFF.F2F1F.FFF.F2F1F"
    ".CCC.CCC.CCC.CCC.CCC.CCC.CCC.CCC" ".GGG.GGG.GGG.GGG.GGG.GGG.GGG.GGG"
    ".AAA.A2A1A.AAA.A2A1A.AAA.A2A1A.AAA.A2A1A" ".FFF.F2F1F.FFF.F2F1F.FFF.F2F1F.FFF.F2F1F"
    ".CCC.C2C1C.CCC.C2C1C.CCC.C2C1C.CCC.C2C1C" ".GGG.G2G1G.GGG.G2G1G.GGG.G2G1G.GGG.GG2G";

// m: the lead, half-beat steps: a tune, a higher answer, long notes through
// the break, the tune again and a falling close.
const char text_m[] =
    "G..EG.4A.3G.E.D.C.D..BD.G.4A.3G.D.B." "E..CE.4A.3G.E.C.E.F..CF.4A.3G.F.E.D."
    "4C..3G4C.E.D.C.3G.E.4B..3G4B.D.C.B.3G.D." "4C..AC.E.D.C.A.3E.4A..3F4A.C.C.A.3G.E."
    "E...4E...3G...D...D...4D...3B...G..." "E...4E...A...3G...F...4F...C...A.3E."
    "G..EG.4C.B.3G.E.D.D..BD.G.4B-..." "A--...3G--...E--...C--...A";

// n: sixteenth hats, lighter through the break.
const char text_n[] =
    "x.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxxxxx"
    "x.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxxxxx"
    "x.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxxxxx"
    "x.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxxxxx"
    "x.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxxxxx"
    "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x."
    "x.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxxxxx"
    "x.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxxxxx";

// o: the second kick, quarter-beat steps; out for the break, rolling back in,
// and one last on the closing chord.
const char text_o[] =
    "1D...D...D...D...1D...D...D...D...1D...D...D...D...1D...D...D...D..."
    "1D...D...D...D...1D...D...D...D...1D...D...D...D...1D...D...D...D.DD"
    "1D...D...D...D...1D...D...D...D...1D...D...D...D...1D...D...D...D..."
    "1D...D...D...D...1D...D...D...D...1D...D...D...D...1D...D...D...D.DD"
    "1D...D...D...D...1D...D...D...D...1D...D...D...D...1D...D...D...D..."
    "1................1................1................1........D.D.DDDD"
    "1D...D...D...D...1D...D...D...D...1D...D...D...D...1D...D...D...D..."
    "1D...D...D...D...1D...D...D...D...1D...D...D...D...D...D...D...D.DD"
    "D";

// p: short hats on one, three and four.
const char text_p[] =
    "3x...x.x.3x...x.x.3x...x.x.3x...x.x." "3x...x.x.3x...x.x.3x...x.x.3x...x.x."
    "3x...x.x.3x...x.x.3x...x.x.3x...x.x." "3x...x.x.3x...x.x.3x...x.x.3x...x.x."
    "3x...x.x.3x...x.x.3x...x.x.3x...x.x." "3x...x.x.3x...x.x.3x...x.x.3x...x.x."
    "3x...x.x.3x...x.x.3x...x.x.3x...x.x." "3x...x.x.3x...x.x.3x...x.x.3x...x.x.";

// q: long hats between the beats, out for the break; one on the closing chord.
const char text_q[] =
    "3.x.x.x.x3.x.x.x.x3.x.x.x.x3.x.x.x.x" "3.x.x.x.x3.x.x.x.x3.x.x.x.x3.x.x.x.x"
    "3.x.x.x.x3.x.x.x.x3.x.x.x.x3.x.x.x.x" "3.x.x.x.x3.x.x.x.x3.x.x.x.x3.x.x.x.x"
    "3.x.x.x.x3.x.x.x.x3.x.x.x.x3.x.x.x.x" "3........3........3........3........"
    "3.x.x.x.x3.x.x.x.x3.x.x.x.x3.x.x.x.x" "3.x.x.x.x3.x.x.x.x3.x.x.x.x.x.x.x.x"
    "x";

// r: the second snare, half-beat steps, sparse through the break.
const char text_r[] =
    "2..B...B.2..B...B.2..B...B.2..B...BB" "2..B...B.2..B...B.2..B...B.2..B...BB"
    "2..B...B.2..B...B.2..B...B.2..B...BB" "2..B...B.2..B...B.2..B...B.2..B...BB"
    "2..B...B.2..B...B.2..B...B.2..B...BB" "2......B.2......B.2......B.2..B.BBBB"
    "2..B...B.2..B...B.2..B...B.2..B...BB" "2..B...B.2..B...B.2..B...B.2..B...BB";

// A template as the table reads: waveform, the filter-envelope, amplitude-
// envelope and high-pass flags, volume, amplitude envelope, cutoff, filter
// envelope, resonance, transposition, sweep, pan, noise.
constexpr SynthInstrument tone(int waveform, bool filter_env, bool amp_env, bool highpass, double volume,
                               double amp_start, double amp_peak, double amp_end, double cutoff,
                               double filter_start, double filter_peak, double filter_end, double resonance,
                               double pitch, double sweep, double pan, double noise)
{
    return SynthInstrument{waveform, filter_env, amp_env,   highpass,    volume,     amp_start,
                           amp_peak, amp_end,    cutoff,    filter_start, filter_peak, filter_end,
                           resonance, pitch,     sweep,     0.0,          pan,         noise};
}

} // namespace

const SongRow song_rows[song_row_count] = {
    {0, 4, 0, -4, tone(1, 1, 1, 0, 0.3, 0, 15000, 200000, 0.5, 0, 10000, 300000, 0, 0, 0, 0.1, 0), text_a},
    {4, 4, 0, -4, tone(1, 1, 1, 0, 0.3, 0, 15000, 200000, 0.4, 0, 10000, 300000, 0, 0.1, 0, -0.2, 0), text_a},
    {8, 4, 64, -4, tone(1, 1, 1, 0, 0.3, 0, 1000, 200000, 0.5, 0, 5000, 200000, 0.2, 0.12, 0, 0.3, 0), text_b},
    {12, 4, 64, -4, tone(1, 1, 1, 0, 0.3, 0, 1000, 200000, 0.4, 0, 5000, 200000, 0.2, 0.14, 0, -0.3, 0), text_b},
    {16, 2, 128, 4, tone(2, 1, 1, 0, 0.3, 0, 50, 20000, 0.8, 0, 50, 10000, 0.1, 0, 0, -0.1, 0), text_c},
    {18, 2, 129, 4, tone(2, 1, 1, 0, 0.2, 0, 50, 20000, 0.6, 0, 50, 10000, 0.1, 0, 0, 0, 0), text_c},
    {20, 2, 130, 4, tone(2, 1, 1, 0, 0.2, 0, 50, 20000, 0.4, 0, 50, 10000, 0.1, 0, 0, 0.4, 0), text_c},
    {16, 2, 160, 4, tone(2, 1, 1, 0, 0.3, 0, 50, 20000, 0.8, 0, 50, 10000, 0.1, 0, 0, -0.1, 0), text_d},
    {18, 2, 161, 4, tone(2, 1, 1, 0, 0.2, 0, 50, 20000, 0.6, 0, 50, 10000, 0.1, 0, 0, 0, 0), text_d},
    {20, 2, 162, 4, tone(2, 1, 1, 0, 0.2, 0, 50, 20000, 0.4, 0, 50, 10000, 0.1, 0, 0, 0.4, 0), text_d},
    {28, 1, 128, 4, tone(0, 1, 1, 1, 0.25, 0, 5, 800, 0.95, 0, 5, 10000, 0, 0, 0, 0.4, 1), text_e},
    {29, 1, 64, 2, tone(2, 1, 1, 0, 0.7, 0, 5, 5000, 0.5, 0, 5, 10000, 0.4, 0, -0.0001, 0, 0.3), text_f},
    {30, 1, 64, 2, tone(0, 1, 1, 1, 0.3, 0, 5, 1000, 0.93, 0, 5, 10000, 0, 0, 0, 0.1, 1), text_g},
    {30, 1, 64, 2, tone(0, 1, 1, 1, 0.3, 0, 5, 2000, 0.93, 0, 5, 10000, 0, 0, 0, -0.1, 1), text_h},
    {31, 1, 64, 4, tone(2, 1, 1, 0, 0.15, 0, 1, 10000, 0.9, 0, 1, 10000, 0, 0, -0.0001, 0.1, 2), text_i},
    {8, 2, 240, -4, tone(1, 1, 1, 0, 0.4, 0, 15000, 200000, 0.5, 0, 10000, 300000, 0, 0, 0, 0.1, 0), text_j},
    {10, 2, 240, -4, tone(1, 1, 1, 0, 0.4, 0, 15000, 200000, 0.4, 0, 10000, 300000, 0, 0.1, 0, 0.2, 0), text_j},
    {12, 2, 240, -8, tone(1, 1, 1, 0, 0.2, 0, 15000, 400000, 0.5, 0, 10000, 600000, 0, 0.05, 0, 0.1, 0), text_k},
    {14, 2, 240, -8, tone(1, 1, 1, 0, 0.2, 0, 15000, 400000, 0.4, 0, 10000, 600000, 0, 0.06, 0, 0.2, 0), text_k},
    {0, 8, 208, 4, tone(1, 1, 0, 0, 0.8, 0, 0, 0, 0.2, 0, 10, 8000, 0.9, 0, 0, -0.1, 0), text_l},
    {16, 2, 208, 2, tone(2, 1, 1, 0, 0.25, 0, 50, 25000, 0.8, 0, 50, 15000, 0.1, 0, 0, -0.1, 0), text_m},
    {18, 2, 208.66, 2, tone(2, 1, 1, 0, 0.2, 0, 50, 25000, 0.4, 0, 50, 15000, 0.1, 0, 0, 0, 0), text_m},
    {20, 2, 209.32, 2, tone(2, 1, 1, 0, 0.2, 0, 50, 25000, 0.3, 0, 50, 15000, 0.1, 0, 0, 0.4, 0), text_m},
    {28, 1, 192, 4, tone(0, 1, 1, 1, 0.25, 0, 5, 800, 0.95, 0, 5, 10000, 0, 0, 0, 0.4, 1), text_n},
    {29, 1, 192, 4, tone(2, 1, 1, 0, 0.7, 0, 5, 5000, 0.5, 0, 5, 6000, 0.8, 0.6, -0.0001, 0, 0.3), text_o},
    {30, 1, 192, 2, tone(0, 1, 1, 1, 0.3, 0, 5, 1000, 0.93, 0, 5, 10000, 0, 0, 0, 0.1, 1), text_p},
    {30, 1, 192, 2, tone(0, 1, 1, 1, 0.3, 0, 5, 2000, 0.93, 0, 5, 10000, 0, 0, 0, -0.1, 1), text_q},
    {31, 1, 192, 2, tone(2, 1, 1, 0, 0.2, 0, 1, 10000, 0.9, 0, 1, 20000, 1.2, 0, -0.0001, -0.1, 2), text_r},
};

void schedule_song()
{
    for (const SongRow& row : song_rows)
        schedule_pattern(row.text, row.instrument, row.first_voice, row.voice_count, row.start_beat * synth_beat,
                         row.step_div);
}
