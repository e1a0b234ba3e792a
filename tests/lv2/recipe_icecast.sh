#!/usr/bin/env bash
# The README's Icecast recipe as printed (ffmpeg -> drelvant process - - --ceiling -> ffmpeg MP3
# 128 kb/s -> Icecast), its ICECAST address pointed at an icecast2 of the test's own: 127.0.0.1, a
# free port, a private configuration, logs in the work folder, privileges dropped to icecast2 (it
# refuses to run as root otherwise). A listener records the stream; ffmpeg measures it: processed
# audio (louder than the input), its true peak at most -1.0 dBTP.
#   recipe_icecast.sh BUILD_DIR SOURCE_DIR
source "$(dirname "$0")/recipe.bash"
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
password="drelvant-$$"
mkdir log
# icecast2 drops its privileges: it must reach its log folder.
[[ $(id -u) -eq 0 ]] && chmod 711 "$work" && chown icecast2:icecast log
security=""
[[ $(id -u) -eq 0 ]] && security="<security><chroot>0</chroot><changeowner><user>icecast2</user><group>icecast</group></changeowner></security>"
cat > icecast.xml <<XML
<icecast>
  <limits><clients>4</clients><sources>1</sources><source-timeout>10</source-timeout></limits>
  <authentication><source-password>$password</source-password><admin-user>admin</admin-user><admin-password>$password</admin-password></authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket><port>$port</port><bind-address>127.0.0.1</bind-address></listen-socket>
  <fileserve>0</fileserve>
  <paths><logdir>$work/log</logdir><webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot></paths>
  <logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>2</loglevel></logging>
  $security
</icecast>
XML
chmod 644 icecast.xml
icecast2 -c icecast.xml > icecast.out 2>&1 &
cleanups+=("kill $! 2>/dev/null")
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$port/status-json.xsl" && break
  sleep 0.2
done
curl -s -o /dev/null "http://127.0.0.1:$port/status-json.xsl" || { cat icecast.out; fail "icecast2 did not start"; }

sox -R -q -n -r 44100 -c 2 -b 16 show.flac synth 14 pinknoise synth 14 sine mix 3000 gain -12
input="$(loudness show.flac)"
recipe icecast > icecast.sh
grep -q '^ICECAST=' icecast.sh || fail "no Icecast recipe in the README"
# The recipe's own lines after its ICECAST= line, with the test's server in ICECAST.
export ICECAST="icecast://source:$password@127.0.0.1:$port"
sed '/^ICECAST=/d' icecast.sh > stream.sh
bash stream.sh > stream.log 2>&1 &
stream=$!
cleanups+=("kill $stream 2>/dev/null")
for _ in $(seq 50); do
  curl -s "http://127.0.0.1:$port/status-json.xsl" | grep -q '"listenurl"' && break
  sleep 0.2
done
timeout 30 ffmpeg -hide_banner -loglevel error -y -i "http://127.0.0.1:$port/drelvant.mp3" -t 8 listened.wav \
  || { cat stream.log; fail "no stream to listen to"; }
wait "$stream" || { cat stream.log; fail "the recipe's pipeline failed"; }
seconds="$(soxi -D listened.wav)"
level="$(loudness listened.wav)"; peak="$(true_peak listened.wav)"
at_most 7 "$seconds" || fail "only $seconds s were heard"
awk -v o="$level" -v i="$input" 'BEGIN { exit !(o != "" && o > i + 3) }' || fail "$level LUFS is not processed audio (input $input LUFS)"
at_most "$peak" -1.0 || fail "the listener measures $peak dBTP, past -1 dBTP"
echo "Icecast on 127.0.0.1:$port: $seconds s heard at $level LUFS (input $input LUFS), true peak $peak dBTP"
