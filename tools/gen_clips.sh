#!/bin/sh
# Records the sound clips of the spoken amount announcement with espeak-ng
# (Mandarin, pinyin voice: the plain Mandarin voice mispronounces numbers) and
# trims their silence with sox. Writes resources/sounds/female/<clip>.wav and
# resources/sounds/male/<clip>.wav: 22 050 Hz, mono, 16-bit PCM.
#
# usage: tools/gen_clips.sh [OUTDIR]   (default: resources/sounds of the source tree)
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/resources/sounds}
female_voice=cmn-latn-pinyin+f3
male_voice=cmn-latn-pinyin+m3
speed=165

command -v espeak-ng >/dev/null || { echo "espeak-ng is missing" >&2; exit 1; }
command -v sox >/dev/null || { echo "sox is missing" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# clip name and what it says
clips='one 一
two 二
three 三
four 四
five 五
six 六
seven 七
eight 八
nine 九
ling 零
shi 十
bai 百
qian 千
wan 万
yuan 元
jiao 角
fen 分
zhen 整
fu 负
qfk 本次应收
sn 实收
zn 找您
zl 请点清收好
xx 谢谢'

record() {  # voice folder
    voice=$1; dir=$out/$2
    mkdir -p "$dir"
    echo "$clips" | while read -r name text; do
        espeak-ng -v "$voice" -s "$speed" -w "$tmp/raw.wav" "$text"
        # Cut leading and trailing silence, keep a short pause after the word.
        sox "$tmp/raw.wav" -r 22050 -c 1 -b 16 "$dir/$name.wav" \
            silence 1 0.02 0.5% reverse silence 1 0.02 0.5% reverse pad 0 0.05
    done
}

record "$female_voice" female
record "$male_voice" male
echo "clips written to $out"
