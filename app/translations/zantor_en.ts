<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="hu_HU">
<context>
    <name>AboutBox</name>
    <message>
        <source>A Zantor névjegye</source>
        <translation>About Zantor</translation>
    </message>
    <message>
        <source>Zantor: Homelab kazetták HTP formátumra</source>
        <translation>Zantor: Homelab cassettes to HTP</translation>
    </message>
    <message>
        <source>Homelab számítógép kazettáiról készült hangfelvételekből .Htp szalagképeket készít: menti a programokat, és megmutatja, melyik blokk hol romlott el a szalagon.</source>
        <translation>Turns recordings of Homelab computer cassettes into .Htp tape images: it saves the programs and shows which block failed where on the tape.</translation>
    </message>
    <message>
        <source>Verzió: %1</source>
        <translation>Version: %1</translation>
    </message>
    <message>
        <source>Készült: %1</source>
        <translation>Built: %1</translation>
    </message>
    <message>
        <source>A Zantor projekt munkája</source>
        <translation>A work of the Zantor project</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>QtDialogProvider</name>
    <message>
        <source>&amp;Igen</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>&amp;Nem</source>
        <translation>&amp;No</translation>
    </message>
</context>
<context>
    <name>zantor::app::ListingPane</name>
    <message>
        <source>BASIC szöveg (*.bas)</source>
        <translation>BASIC text (*.bas)</translation>
    </message>
    <message>
        <source>Szöveg (*.txt)</source>
        <translation>Text (*.txt)</translation>
    </message>
    <message>
        <source>Lista mentése</source>
        <translation>Save the listing</translation>
    </message>
    <message>
        <source>Mentés .&amp;bas-ként...</source>
        <translation>Save as .&amp;bas...</translation>
    </message>
    <message>
        <source>A BASIC sorok UTF-8 szövegként, soronként SORSZÁM SZÖVEG</source>
        <translation>The BASIC lines as UTF-8 text, one NUMBER TEXT a line</translation>
    </message>
    <message>
        <source>Mentés .&amp;txt-ként...</source>
        <translation>Save as .&amp;txt...</translation>
    </message>
    <message>
        <source>A teljes lista: blokkok, memóriatérkép, tartalom</source>
        <translation>The whole listing: blocks, memory map, content</translation>
    </message>
    <message>
        <source>Tartalom: válasszon egy mentett programot</source>
        <translation>Content: choose a saved program</translation>
    </message>
    <message>
        <source>Tartalom: %1</source>
        <translation>Content: %1</translation>
    </message>
    <message>
        <source>Nem olvasható: %1</source>
        <translation>Cannot be read: %1</translation>
    </message>
    <message>
        <source>Nem sikerült menteni: %1: </source>
        <translation>Could not save %1: </translation>
    </message>
    <message>
        <source>Mentve: %1</source>
        <translation>Saved: %1</translation>
    </message>
</context>
<context>
    <name>zantor::app::MainWindow</name>
    <message>
        <source>Hangfelvételek (*.wav *.WAV *.flac *.FLAC *.aif *.aiff *.AIF *.AIFF *.w64 *.W64 *.rf64 *.RF64 *.ogg *.OGG *.oga *.opus *.mp3 *.MP3)</source>
        <translation>Recordings (*.wav *.WAV *.flac *.FLAC *.aif *.aiff *.AIF *.AIFF *.w64 *.W64 *.rf64 *.RF64 *.ogg *.OGG *.oga *.opus *.mp3 *.MP3)</translation>
    </message>
    <message>
        <source>WAV fájlok (*.WAV *.wav)</source>
        <translation>WAV files (*.WAV *.wav)</translation>
    </message>
    <message>
        <source>Minden fájl (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>Nem nyílt meg fájlkezelő. A fájlok ebben a mappában vannak:
%1</source>
        <translation>No file manager opened. The files are in this folder:
%1</translation>
    </message>
    <message>
        <source>%1: nem olvasható HTP fájl: %2</source>
        <translation>%1: not a readable HTP file: %2</translation>
    </message>
    <message>
        <source>HTP fájl: %1, %2 blokk</source>
        <translation>HTP file: %1, %2 blocks</translation>
    </message>
    <message>
        <source>Készüljön belőle hangfelvétel (%1), amelyet egy Homelab betölthet vagy magnóra lehet venni?</source>
        <translation>Make a recording of it (%1) that a Homelab can load or that can be put on tape?</translation>
    </message>
    <message>
        <source>Hangfelvétel kész: %1</source>
        <translation>Recording written: %1</translation>
    </message>
    <message>
        <source>Megszakítva.</source>
        <translation>Cancelled.</translation>
    </message>
    <message>
        <source>A hangfelvétel nem készült el.</source>
        <translation>The recording was not written.</translation>
    </message>
    <message>
        <source>A betöltés megszakítva.</source>
        <translation>Loading cancelled.</translation>
    </message>
    <message>
        <source>%1 felvétel betöltve: %2. Indulhat a konvertálás (F5).</source>
        <translation>%1 recordings loaded: %2. Ready to convert (F5).</translation>
    </message>
    <message>
        <source>Betöltve: %1. Indulhat a konvertálás (F5).</source>
        <translation>Loaded: %1. Ready to convert (F5).</translation>
    </message>
    <message>
        <source>A betöltés nem sikerült; a korábbi felvétel maradt: %1</source>
        <translation>Loading failed; the recording loaded before stays: %1</translation>
    </message>
    <message>
        <source>Nincs betöltött felvétel.</source>
        <translation>No recording loaded.</translation>
    </message>
    <message>
        <source>Kész.</source>
        <translation>Done.</translation>
    </message>
    <message>
        <source>Kész. A fájlok helye: %1</source>
        <translation>Done. The files are in: %1</translation>
    </message>
    <message>
        <source>A konvertálás elmaradt.</source>
        <translation>Nothing was converted.</translation>
    </message>
    <message>
        <source>A konvertálás megszakítva.</source>
        <translation>Conversion cancelled.</translation>
    </message>
    <message>
        <source>A konvertálás hibával megszakadt: %1</source>
        <translation>The conversion stopped with an error: %1</translation>
    </message>
    <message>
        <source>A konvertálás hibával megszakadt: %1

Az összefésülés elmaradt, egy program sem lett mentve.</source>
        <translation>The conversion stopped with an error: %1

The takes were not merged; no program was saved.</translation>
    </message>
    <message>
        <source>Az összefésülés mentése hibával megszakadt: %1</source>
        <translation>Saving the merge stopped with an error: %1</translation>
    </message>
    <message>
        <source>A konvertálás hibával megszakadt:
%1</source>
        <translation>The conversion stopped with an error:
%1</translation>
    </message>
    <message>
        <source>A konvertálás még tart. Megszakítod, és bezárod az ablakot?</source>
        <translation>A conversion is still running. Cancel it and close the window?</translation>
    </message>
    <message>
        <source>A betöltés még tart. Megszakítod, és bezárod az ablakot?</source>
        <translation>A recording is still loading. Cancel it and close the window?</translation>
    </message>
    <message>
        <source>&amp;Megnyitás…</source>
        <translation>&amp;Open…</translation>
    </message>
    <message>
        <source>Hangfelvétel megnyitása (Ctrl+O)</source>
        <translation>Open a recording (Ctrl+O)</translation>
    </message>
    <message>
        <source>Fe&amp;lvételek összefésülése…</source>
        <translation>&amp;Merge takes…</translation>
    </message>
    <message>
        <source>Összefésülés</source>
        <translation>Merge</translation>
    </message>
    <message>
        <source>Ugyanannak a kazettának több felvétele: minden program abból, amelyik épen olvasta, vagy a felvételekből szavazva</source>
        <translation>Several recordings of one cassette: each program from the take that read it whole, or voted from the takes</translation>
    </message>
    <message>
        <source>&amp;Konvertálás</source>
        <translation>&amp;Convert</translation>
    </message>
    <message>
        <source>A betöltött felvétel programjainak mentése (F5)</source>
        <translation>Save the programs of the loaded recording (F5)</translation>
    </message>
    <message>
        <source>Mé&amp;gse</source>
        <translation>C&amp;ancel</translation>
    </message>
    <message>
        <source>A betöltés vagy a konvertálás leállítása (Esc)</source>
        <translation>Stop the load or the conversion (Esc)</translation>
    </message>
    <message>
        <source>&amp;Speciális beállítások</source>
        <translation>&amp;Advanced settings</translation>
    </message>
    <message>
        <source>Beállítások</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>&amp;Névjegy</source>
        <translation>A&amp;bout</translation>
    </message>
    <message>
        <source>&amp;Kilépés</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>&amp;Legutóbbi fájlok</source>
        <translation>&amp;Recent files</translation>
    </message>
    <message>
        <source>&amp;Fájl</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Beállítások</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>&amp;Súgó</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>&amp;Nyelv</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <source>Húzz ide egy kazettáról készült hangfelvételt,
vagy nyisd meg.</source>
        <translation>Drop a recording of a cassette here,
or open one.</translation>
    </message>
    <message>
        <source>Felvétel megnyitása…</source>
        <translation>Open a recording…</translation>
    </message>
    <message>
        <source>Zajtűrő dekódolás nélkül: WAV fájl, 8 bites, mono, 44100 Hz mintavétellel.</source>
        <translation>Without noise-tolerant decoding: WAV file, 8-bit, mono, 44100 Hz.</translation>
    </message>
    <message>
        <source>WAV, FLAC, AIFF, Ogg vagy MP3 hangfájl, bármely mintavétellel. Ugyanannak a kazettának több felvétele: Fájl ▸ Felvételek összefésülése.</source>
        <translation>WAV, FLAC, AIFF, Ogg or MP3 sound file, at any sample rate. Several recordings of one cassette: File ▸ Merge takes.</translation>
    </message>
    <message>
        <source> és még %1</source>
        <translation> and %1 more</translation>
    </message>
    <message>
        <source>(nincs)</source>
        <translation>(none)</translation>
    </message>
</context>
<context>
    <name>zantor::app::MergeModel</name>
    <message>
        <source>Egy programot sem sikerült menteni a(z) %1 felvételből</source>
        <translation>No program could be saved from the %1 takes</translation>
    </message>
    <message>
        <source>%1 program mentve %2 felvételből</source>
        <translation>%1 programs saved from %2 takes</translation>
    </message>
    <message>
        <source> (%1 javítva)</source>
        <translation> (%1 repaired)</translation>
    </message>
    <message>
        <source>, %1 blokkot egyik felvételből sem sikerült kiolvasni</source>
        <translation>, %1 blocks could not be read from any take</translation>
    </message>
    <message>
        <source>Nem sikerült</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>Javított (felvételekből)</source>
        <translation>Repaired (from the takes)</translation>
    </message>
    <message>
        <source>Javított</source>
        <translation>Repaired</translation>
    </message>
    <message>
        <source>, hiányos</source>
        <translation>, incomplete</translation>
    </message>
    <message>
        <source>Egyik felvételből sem sikerült kiolvasni (olvasva: %1).</source>
        <translation>No take could read it (met in: %1).</translation>
    </message>
    <message>
        <source> Javítás sikertelen: %1.</source>
        <translation> Repair failed: %1.</translation>
    </message>
    <message>
        <source>Mentve, a(z) %1 épen olvasta.</source>
        <translation>Saved; %1 read it whole.</translation>
    </message>
    <message>
        <source>Mentve, javított: %1 bájt a felvételek (%2) olvasataiból szavazva.</source>
        <translation>Saved, repaired: %1 bytes voted from the reads of the takes (%2).</translation>
    </message>
    <message>
        <source>Mentve, javított: %1 bájt a(z) %2 olvasataiból szavazva.</source>
        <translation>Saved, repaired: %1 bytes voted from the reads of %2.</translation>
    </message>
    <message>
        <source> A programnak hiányzik egy blokkja.</source>
        <translation> A block of the program is missing.</translation>
    </message>
    <message>
        <source>Program: %1</source>
        <translation>Program: %1</translation>
    </message>
    <message>
        <source>Idő: %1 (%2)</source>
        <translation>Time: %1 (%2)</translation>
    </message>
    <message>
        <source>Kezdőcím: %1, hossz: %2 bájt</source>
        <translation>Start address: %1, length: %2 bytes</translation>
    </message>
    <message>
        <source>Eredmény: %1</source>
        <translation>Outcome: %1</translation>
    </message>
    <message>
        <source>Fájl: %1</source>
        <translation>File: %1</translation>
    </message>
    <message>
        <source>Név</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Kezdőcím</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Hossz</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>Eredmény</source>
        <translation>Outcome</translation>
    </message>
    <message>
        <source>Felvétel</source>
        <translation>Take</translation>
    </message>
    <message>
        <source>Idő</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Fájl</source>
        <translation>File</translation>
    </message>
</context>
<context>
    <name>zantor::app::ResultsModel</name>
    <message>
        <source>, a lánc hiányos</source>
        <translation>, chain incomplete</translation>
    </message>
    <message>
        <source>, több olvasatból javítva</source>
        <translation>, repaired from several reads</translation>
    </message>
    <message>
        <source>Fejléc a(z) %1 blokk adatai közt (%2)</source>
        <translation>Header inside the data of block %1 (%2)</translation>
    </message>
    <message>
        <source>Fejléc egy blokk adatai közt (%1)</source>
        <translation>Header inside the data of a block (%1)</translation>
    </message>
    <message>
        <source>Blokk: %1</source>
        <translation>Block: %1</translation>
    </message>
    <message>
        <source>Idő: %1 – %2</source>
        <translation>Time: %1 – %2</translation>
    </message>
    <message>
        <source>Kezdőcím: %1, hossz: %2 bájt</source>
        <translation>Start address: %1, length: %2 bytes</translation>
    </message>
    <message>
        <source>Eredmény: %1</source>
        <translation>Outcome: %1</translation>
    </message>
    <message>
        <source>Elakadt: %1-nál, %2 / %3 bájt olvasva</source>
        <translation>Stopped at %1, %2 of %3 bytes read</translation>
    </message>
    <message>
        <source>Elakadt: %1-nál</source>
        <translation>Stopped at %1</translation>
    </message>
    <message>
        <source>Olvasatok: %1, ebből %2 helyes ellenőrzőösszeggel</source>
        <translation>Reads: %1, %2 of them with a correct checksum</translation>
    </message>
    <message>
        <source>Javítva: %1 bájt több olvasatból szavazva</source>
        <translation>Repaired: %1 bytes voted from several reads</translation>
    </message>
    <message>
        <source>Szavazás: %1 szavazó</source>
        <translation>Vote: %1 voices</translation>
    </message>
    <message>
        <source>Javítás sikertelen: %1</source>
        <translation>Repair failed: %1</translation>
    </message>
    <message>
        <source>Fájl: %1</source>
        <translation>File: %1</translation>
    </message>
    <message>
        <source>Teendő: egy másik felvétel a szalagról (összefésülés), vagy sztereó felvételnél a másik csatorna segíthet.</source>
        <translation>What to do: another recording of the tape (merge takes), or for a stereo recording the other channel, may help.</translation>
    </message>
    <message>
        <source>; javítás sikertelen: </source>
        <translation>; repair failed: </translation>
    </message>
    <message>
        <source>Idő</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Név</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Kezdőcím</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Hossz</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>Blokk</source>
        <translation>Block</translation>
    </message>
    <message>
        <source>Eredmény</source>
        <translation>Outcome</translation>
    </message>
    <message>
        <source>Fájl</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Nem igazolt fejléc (%1)</source>
        <translation>Unconfirmed header (%1)</translation>
    </message>
</context>
<context>
    <name>zantor::app::ResultsView</name>
    <message>
        <source>&amp;Mappa megnyitása</source>
        <translation>Open &amp;folder</translation>
    </message>
    <message>
        <source>A mentett fájlok mappája a fájlkezelőben</source>
        <translation>The folder of the saved files, in the file manager</translation>
    </message>
    <message>
        <source>&amp;Eredmény:</source>
        <translation>&amp;Result:</translation>
    </message>
    <message>
        <source>Blokk</source>
        <translation>Block</translation>
    </message>
    <message>
        <source>Listázás</source>
        <translation>Listing</translation>
    </message>
    <message>
        <source>Napló</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>Összefésülés</source>
        <translation>Merge</translation>
    </message>
    <message>
        <source>%1. felvétel: %2</source>
        <translation>Take %1: %2</translation>
    </message>
    <message>
        <source>Mentve ide: %1</source>
        <translation>Saved in: %1</translation>
    </message>
    <message>
        <source>Válassz egy sort a táblázatban vagy egy sávot a szalagon: itt áll, mi lett a blokkal, és hol romlott el.</source>
        <translation>Choose a row of the table or a band on the tape: here you see what became of the block, and where it failed.</translation>
    </message>
    <message>
        <source>Nem igazolt és blokkok adatai közt olvasott fejlécek is</source>
        <translation>Also unconfirmed headers and headers read inside blocks</translation>
    </message>
    <message>
        <source>Egy-egy menet a blokkok adataiban vagy a zajban is talál fejlécet (A5), amelyet semmi sem igazol (vezetőjel, olvasható név, program címe, második dekóder): ezek nem a szalag blokkjai, és nem számítanak. A napló mindet felsorolja.</source>
        <translation>A pass may find a header (A5) inside a block&apos;s data or in noise that nothing confirms (a leader, a readable name, a program&apos;s address, a second decoder): these are not blocks of the tape and are not counted. The log lists them all.</translation>
    </message>
</context>
<context>
    <name>zantor::app::SettingsPanel</name>
    <message>
        <source>Legvalószínűbb lo/hi távolság</source>
        <translation>Most probable lo/hi length</translation>
    </message>
    <message>
        <source>Zaj mintahossz max</source>
        <translation>Noise length max</translation>
    </message>
    <message>
        <source>Zaj amplitúdó különbség max.</source>
        <translation>Noise level difference max.</translation>
    </message>
    <message>
        <source>Min. lo/hi távolság</source>
        <translation>Min. lo/hi length</translation>
    </message>
    <message>
        <source>Max lo/hi távolság</source>
        <translation>Max. lo/hi length</translation>
    </message>
    <message>
        <source>Max. program méret</source>
        <translation>Max. program size</translation>
    </message>
    <message>
        <source>Zajtűrő dekódolás</source>
        <translation>Noise-tolerant decoding</translation>
    </message>
    <message>
        <source>Zajos, torzult felvételhez. Kikapcsolva a klasszikus felismerés fut, változatlan eredménnyel.</source>
        <translation>For noisy, distorted recordings. Off, the classic recognition runs, with unchanged results.</translation>
    </message>
    <message>
        <source>&amp;Csatorna:</source>
        <translation>C&amp;hannel:</translation>
    </message>
    <message>
        <source>automatikus</source>
        <translation>automatic</translation>
    </message>
    <message>
        <source>bal</source>
        <translation>left</translation>
    </message>
    <message>
        <source>jobb</source>
        <translation>right</translation>
    </message>
    <message>
        <source>átlag</source>
        <translation>mix</translation>
    </message>
    <message>
        <source>Sztereó felvételnél a beolvasott csatorna; az automatikus a jobb jel/zaj arányút választja, és a hibás blokkokhoz a másikat is beolvassa.</source>
        <translation>The channel read from a stereo recording; automatic takes the one with the better signal-to-noise ratio and reads the other too for failed blocks.</translation>
    </message>
    <message>
        <source>Több felvétel egy kazettáról (összefésülés)</source>
        <translation>Several takes of one cassette (merge)</translation>
    </message>
    <message>
        <source>Az egyszerre betöltött felvételek ugyanannak a kazettának a felvételei: minden programot egyszer ment, abból a felvételből, amelyik épen olvasta, vagy a felvételek olvasataiból szavazva (javított). Kikapcsolva a felvételek külön kazetták, egymás után konvertálva.</source>
        <translation>The recordings loaded together are takes of one cassette: each program is saved once, from the take that read it whole, or voted from the reads of the takes (repaired). Off, the recordings are separate cassettes, converted one after the other.</translation>
    </message>
    <message>
        <source>Speciális beállítások</source>
        <translation>Advanced settings</translation>
    </message>
    <message>
        <source>Speciális beállítások (a jel felismerése)</source>
        <translation>Advanced settings (signal recognition)</translation>
    </message>
    <message>
        <source>Alapértékek</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <source>Mind a hat mező vissza az alapértékére.</source>
        <translation>All six fields back to their defaults.</translation>
    </message>
    <message>
        <source>Napló UTF-8-ban is</source>
        <translation>Log in UTF-8 too</translation>
    </message>
    <message>
        <source>A klasszikus (Windows-1250) napló mellé NÉVlog.txt is készül, UTF-8 kódolással, bármely szövegszerkesztőben olvasható.</source>
        <translation>Beside the classic (Windows-1250) log, NAMElog.txt is written in UTF-8, readable in any text editor.</translation>
    </message>
    <message>
        <source>Sérült blokkok mentése is (_serult.Htp, a bizonytalan bájtok listájával)</source>
        <translation>Also keep damaged blocks (_serult.Htp, with a list of the unsure bytes)</translation>
    </message>
    <message>
        <source>Ami egy blokkból kiolvasható volt, akkor is fájlba kerül, ha a blokk nem lett ép: IDŐ_NÉV_serult.Htp, mellette IDŐ_NÉV_serult.mask a bizonytalan bájtokkal. Nem számít mentett programnak.</source>
        <translation>What could be read of a block is written even when the block is not whole: TIME_NAME_serult.Htp, beside it TIME_NAME_serult.mask with the unsure bytes. It does not count as a saved program.</translation>
    </message>
</context>
<context>
    <name>zantor::app::Startup</name>
    <message>
        <source>Használat: zantor [KAPCSOLÓK] [FÁJL]
Homelab kazetták hangfelvételeiből .Htp szalagképeket készítő ablak.

  FÁJL              induláskor betöltendő felvétel
  -h, --help        a kapcsolók listája
  --help-all        ugyanez
  --version         a verzió
</source>
        <translation>Usage: zantor [OPTIONS] [FILE]
The window that turns recordings of Homelab cassettes into .Htp tape images.

  FILE              a recording to load at start
  -h, --help        the options
  --help-all        the same
  --version         the version
</translation>
    </message>
    <message>
        <source>Csak egy felvétel tölthető be induláskor.</source>
        <translation>Only one recording can be loaded at start.</translation>
    </message>
    <message>
        <source>Ismeretlen kapcsoló: %1</source>
        <translation>Unknown option: %1</translation>
    </message>
</context>
<context>
    <name>zantor::app::TapeMap</name>
    <message>
        <source>Görgő: nagyítás, húzás: mozgatás, kattintás egy sávra: a blokk (hibánál a hiba helye), dupla kattintás: a teljes szalag</source>
        <translation>Wheel: zoom, drag: move, click on a band: the block (where it failed, when it did), double click: the whole tape</translation>
    </message>
    <message>
        <source>%1 / %2 bájt olvasva</source>
        <translation>%1 of %2 bytes read</translation>
    </message>
    <message>
        <source>a fejléc sem olvasható végig</source>
        <translation>not even the header was read whole</translation>
    </message>
    <message>
        <source>
Elakadt: %1</source>
        <translation>
Stopped at %1</translation>
    </message>
    <message>
        <source>%1 bizonytalan bájt</source>
        <translation>unsure bytes: %1</translation>
    </message>
</context>
<context>
    <name>zantor::app::TapeStrip</name>
    <message>
        <source>A teljes szalag: kattintás vagy húzás viszi oda a nagyított nézetet.</source>
        <translation>The whole tape: a click or a drag moves the zoomed view there.</translation>
    </message>
</context>
</TS>
