#!/usr/bin/env bash
# Draws Tavvel's application icon: a scalable SVG and the hicolor PNG sizes made from it; and the
# one-colour symbolic picture of the status icon, which hosts of symbolic icons colour themselves.
# Usage: scripts/make_icon.sh [out-dir]   (default data/icons; the results are kept in git)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-data/icons}
id=com.zembo.tavvel
mkdir -p "$out/scalable/apps"
svg=$out/scalable/apps/$id.svg
# A rounded tile of evening sky, a screen on it and a wave of light playing across the screen.
cat > "$svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">
  <defs>
    <linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#3b2a8f"/>
      <stop offset="0.55" stop-color="#7b3fa8"/>
      <stop offset="1" stop-color="#f07a52"/>
    </linearGradient>
    <linearGradient id="screen" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#11163a"/>
      <stop offset="1" stop-color="#1f2f6b"/>
    </linearGradient>
    <linearGradient id="wave" x1="0" y1="0" x2="1" y2="0">
      <stop offset="0" stop-color="#5ee0ff"/>
      <stop offset="1" stop-color="#ffd36e"/>
    </linearGradient>
  </defs>
  <rect x="6" y="6" width="116" height="116" rx="26" fill="url(#sky)"/>
  <rect x="20" y="28" width="88" height="58" rx="7" fill="url(#screen)" stroke="#ffffff" stroke-opacity="0.85" stroke-width="4"/>
  <path d="M24 70 C40 52 52 80 68 62 S96 50 104 58 L104 82 L24 82 Z" fill="url(#wave)" fill-opacity="0.9"/>
  <path d="M56 40 L76 52 L56 64 Z" fill="#ffffff"/>
  <rect x="52" y="90" width="24" height="8" rx="2" fill="#ffffff" fill-opacity="0.85"/>
  <rect x="40" y="98" width="48" height="6" rx="3" fill="#ffffff" fill-opacity="0.85"/>
</svg>
SVG
for size in 16 24 32 48 64 128 256 512; do
  mkdir -p "$out/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$svg" -o "$out/${size}x${size}/apps/$id.png"
done
# The status icon: a screen with a play mark and its stand, filled shapes only (hosts recolour
# fills). Its one colour comes from the style sheet that KDE replaces; GTK overrides the fill.
mkdir -p "$out/symbolic/apps"
cat > "$out/symbolic/apps/$id-symbolic.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
  <style id="current-color-scheme" type="text/css">.ColorScheme-Text { color:#bebebe; }</style>
  <path class="ColorScheme-Text" fill="currentColor" fill-rule="evenodd" d="M2.5 2h11a1.5 1.5 0 0 1 1.5 1.5v7a1.5 1.5 0 0 1-1.5 1.5h-11a1.5 1.5 0 0 1-1.5-1.5v-7a1.5 1.5 0 0 1 1.5-1.5zM2.5 3.5v7h11v-7zM6.5 5l4 2-4 2zM5 13.25h6v1.5h-6z"/>
</svg>
SVG
