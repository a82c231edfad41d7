<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="hu_HU">
<context>
    <name>AboutBox</name>
    <message>
        <source>A Zantor névjegye</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zantor: Homelab kazetták HTP formátumra</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Homelab számítógép kazettáiról készült hangfelvételekből .Htp szalagképeket készít: menti a programokat, és megmutatja, melyik blokk hol romlott el a szalagon.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verzió: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Készült: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A Zantor projekt munkája</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zantor::app::MainWindow</name>
    <message>
        <source>Hangfelvételek (*.wav *.WAV *.flac *.FLAC *.aif *.aiff *.AIF *.AIFF *.w64 *.W64 *.rf64 *.RF64 *.ogg *.OGG *.oga *.opus *.mp3 *.MP3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WAV fájlok (*.WAV *.wav)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minden fájl (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nem nyílt meg fájlkezelő. A fájlok ebben a mappában vannak:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: nem olvasható HTP fájl: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTP fájl: %1, %2 blokk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Készüljön belőle hangfelvétel (%1), amelyet egy Homelab betölthet vagy magnóra lehet venni?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hangfelvétel kész: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Megszakítva.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A hangfelvétel nem készült el.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A betöltés megszakítva.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 felvétel betöltve: %2. Indulhat a konvertálás (F5).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Betöltve: %1. Indulhat a konvertálás (F5).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A betöltés nem sikerült; a korábbi felvétel maradt: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nincs betöltött felvétel.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kész.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kész. A fájlok helye: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A konvertálás elmaradt.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A konvertálás megszakítva.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A konvertálás hibával megszakadt: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A konvertálás hibával megszakadt: %1

Az összefésülés elmaradt, egy program sem lett mentve.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Az összefésülés mentése hibával megszakadt: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A konvertálás hibával megszakadt:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A konvertálás még tart. Megszakítod, és bezárod az ablakot?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A betöltés még tart. Megszakítod, és bezárod az ablakot?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Megnyitás…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hangfelvétel megnyitása (Ctrl+O)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fe&amp;lvételek összefésülése…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Összefésülés</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ugyanannak a kazettának több felvétele: minden program abból, amelyik épen olvasta, vagy a felvételekből szavazva</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Konvertálás</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A betöltött felvétel programjainak mentése (F5)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mé&amp;gse</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A betöltés vagy a konvertálás leállítása (Esc)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Speciális beállítások</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Beállítások</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Névjegy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Kilépés</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Legutóbbi fájlok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Fájl</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Beállítások</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Súgó</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Nyelv</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Húzz ide egy kazettáról készült hangfelvételt,
vagy nyisd meg.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Felvétel megnyitása…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zajtűrő dekódolás nélkül: WAV fájl, 8 bites, mono, 44100 Hz mintavétellel.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WAV, FLAC, AIFF, Ogg vagy MP3 hangfájl, bármely mintavétellel. Ugyanannak a kazettának több felvétele: Fájl ▸ Felvételek összefésülése.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> és még %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(nincs)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zantor::app::MergeModel</name>
    <message>
        <source>Egy programot sem sikerült menteni a(z) %1 felvételből</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 program mentve %2 felvételből</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (%1 javítva)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, %1 blokkot egyik felvételből sem sikerült kiolvasni</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nem sikerült</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Javított (felvételekből)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Javított</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, hiányos</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Egyik felvételből sem sikerült kiolvasni (olvasva: %1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Javítás sikertelen: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mentve, a(z) %1 épen olvasta.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mentve, javított: %1 bájt a felvételek (%2) olvasataiból szavazva.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mentve, javított: %1 bájt a(z) %2 olvasataiból szavazva.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> A programnak hiányzik egy blokkja.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Program: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Idő: %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kezdőcím: %1, hossz: %2 bájt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Eredmény: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fájl: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Név</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kezdőcím</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hossz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Eredmény</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Felvétel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Idő</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fájl</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zantor::app::ResultsModel</name>
    <message>
        <source>, a lánc hiányos</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, több olvasatból javítva</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fejléc a(z) %1 blokk adatai közt (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fejléc egy blokk adatai közt (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blokk: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Idő: %1 – %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kezdőcím: %1, hossz: %2 bájt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Eredmény: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Elakadt: %1-nál, %2 / %3 bájt olvasva</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Elakadt: %1-nál</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Olvasatok: %1, ebből %2 helyes ellenőrzőösszeggel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Javítva: %1 bájt több olvasatból szavazva</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Szavazás: %1 szavazó</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Javítás sikertelen: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fájl: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Teendő: egy másik felvétel a szalagról (összefésülés), vagy sztereó felvételnél a másik csatorna segíthet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; javítás sikertelen: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Idő</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Név</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kezdőcím</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hossz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blokk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Eredmény</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fájl</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zantor::app::ResultsView</name>
    <message>
        <source>&amp;Mappa megnyitása</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A mentett fájlok mappája a fájlkezelőben</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blokkok adatai közt olvasott fejlécek is</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Egy-egy menet a blokkok adataiban is talál fejlécet (A5): ezek nem a szalag blokkjai. A napló mindet felsorolja.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Eredmény:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blokk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Listázás</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Napló</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Összefésülés</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1. felvétel: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mentve ide: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zantor::app::SettingsPanel</name>
    <message>
        <source>Legvalószínűbb lo/hi távolság</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zaj mintahossz max</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zaj amplitúdó különbség max.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Min. lo/hi távolság</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Max lo/hi távolság</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Max. program méret</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zajtűrő dekódolás</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zajos, torzult felvételhez. Kikapcsolva a klasszikus felismerés fut, változatlan eredménnyel.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Csatorna:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>automatikus</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>bal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>jobb</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>átlag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sztereó felvételnél a beolvasott csatorna; az automatikus a jobb jel/zaj arányút választja, és a hibás blokkokhoz a másikat is beolvassa.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Több felvétel egy kazettáról (összefésülés)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Az egyszerre betöltött felvételek ugyanannak a kazettának a felvételei: minden programot egyszer ment, abból a felvételből, amelyik épen olvasta, vagy a felvételek olvasataiból szavazva (javított). Kikapcsolva a felvételek külön kazetták, egymás után konvertálva.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speciális beállítások</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speciális beállítások (a jel felismerése)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alapértékek</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mind a hat mező vissza az alapértékére.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zantor::app::TapeMap</name>
    <message>
        <source>Görgő: nagyítás, húzás: mozgatás, kattintás egy sávra: a blokk (hibánál a hiba helye), dupla kattintás: a teljes szalag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 / %2 bájt olvasva</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a fejléc sem olvasható végig</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
Elakadt: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zantor::app::TapeStrip</name>
    <message>
        <source>A teljes szalag: kattintás vagy húzás viszi oda a nagyított nézetet.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
