#!/usr/bin/env python3
"""Writes the holiday and name-day sets shipped with the program into resources/events/:
Polska.evn (Polish statutory holidays), English.evn (the bank holidays of England and Wales,
substitute days included, and Easter Sunday) and Imieniny.nmd (Polish name days, every day of a
leap year).

Fixed-date holidays are one row shown every year; holidays that move (with Easter, with the
weekday, substitute days and the one-off bank holidays) are one row per year from 2000 to 2200,
shown only in that year (the calendar settings offer the years up to a hundred after the
current one). Run from the source tree:
    python3 tools/make_events.py            # writes the sets
    python3 tools/make_events.py --check    # exit status 1 when a shipped set differs
"""

import datetime
import os
import sys
from xml.sax.saxutils import escape

FIRST_YEAR, LAST_YEAR = 2000, 2200
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "events")


def easter(year):
    """Easter Sunday of the Gregorian calendar (the anonymous algorithm of 1876)."""
    a = year % 19
    b, c = divmod(year, 100)
    d, e = divmod(b, 4)
    f = (b + 8) // 25
    g = (b - f + 1) // 3
    h = (19 * a + b - d - g + 15) % 30
    i, k = divmod(c, 4)
    l = (32 + 2 * e + 2 * i - h - k) % 7
    m = (a + 11 * h + 22 * l) // 451
    month, day = divmod(h + l - 7 * m + 114, 31)
    return datetime.date(year, month, day + 1)


def record(day, month, year, opis, only_this_year):
    return ("  <Records>\n"
            f"    <Day>{day}</Day>\n"
            f"    <Month>{month}</Month>\n"
            f"    <Year>{year}</Year>\n"
            f"    <Opis>{escape(opis)}</Opis>\n"
            "    <Plik>null</Plik>\n"
            f"    <Oty>{'True' if only_this_year else 'False'}</Oty>\n"
            "  </Records>\n")


def set_text(fixed, moving):
    """fixed: (day, month, text) shown every year; moving: (date, text) shown in its year."""
    text = '<?xml version="1.0" encoding="UTF-8"?>\n<Table>\n  <Name>Polska</Name>\n'
    for day, month, opis in sorted(fixed, key=lambda r: (r[1], r[0])):
        text += record(day, month, FIRST_YEAR, opis, False)
    for date, opis in sorted(moving, key=lambda r: r[0]):
        text += record(date.day, date.month, date.year, opis, True)
    text += "</Table>\n"
    return text


def polska():
    fixed = [
        (1, 1, "Nowy Rok"),
        (6, 1, "Święto Trzech Króli"),
        (1, 5, "Święto Pracy"),
        (3, 5, "Święto Konstytucji 3 Maja"),
        (15, 8, "Wniebowzięcie Najświętszej Maryi Panny"),
        (1, 11, "Wszystkich Świętych"),
        (11, 11, "Narodowe Święto Niepodległości"),
        (25, 12, "Boże Narodzenie (pierwszy dzień)"),
        (26, 12, "Boże Narodzenie (drugi dzień)"),
    ]
    moving = []
    for year in range(FIRST_YEAR, LAST_YEAR + 1):
        e = easter(year)
        moving += [
            (e, "Wielkanoc"),
            (e + datetime.timedelta(days=1), "Poniedziałek Wielkanocny"),
            (e + datetime.timedelta(days=49), "Zielone Świątki"),
            (e + datetime.timedelta(days=60), "Boże Ciało"),
        ]
        # Christmas Eve is a statutory holiday from 2025 on.
        if year >= 2025:
            moving.append((datetime.date(year, 12, 24), "Wigilia Bożego Narodzenia"))
    return set_text(fixed, moving)


DAY = datetime.timedelta(days=1)

# Bank holidays of England and Wales moved by proclamation from their usual Monday, and the
# one-off bank holidays.
ENGLISH_MOVED = {
    (2020, "Early May bank holiday"): (datetime.date(2020, 5, 8), "Early May bank holiday (VE day)"),
    (2002, "Spring bank holiday"): (datetime.date(2002, 6, 4), "Spring bank holiday"),
    (2012, "Spring bank holiday"): (datetime.date(2012, 6, 4), "Spring bank holiday"),
    (2022, "Spring bank holiday"): (datetime.date(2022, 6, 2), "Spring bank holiday"),
}
ENGLISH_ONE_OFF = [
    (datetime.date(2002, 6, 3), "Queen's Golden Jubilee"),
    (datetime.date(2011, 4, 29), "Royal wedding"),
    (datetime.date(2012, 6, 5), "Queen's Diamond Jubilee"),
    (datetime.date(2022, 6, 3), "Platinum Jubilee bank holiday"),
    (datetime.date(2022, 9, 19), "State Funeral of Queen Elizabeth II"),
    (datetime.date(2023, 5, 8), "Coronation of King Charles III"),
]


def first_monday(year, month):
    d = datetime.date(year, month, 1)
    return d + datetime.timedelta(days=(7 - d.weekday()) % 7)


def last_monday(year, month):
    d = datetime.date(year + month // 12, month % 12 + 1, 1) - DAY
    return d - datetime.timedelta(days=d.weekday())


def english_substitutes(year):
    """The substitute days of New Year's Day, Christmas Day and Boxing Day that fall on a weekend."""
    days = []
    new_year = datetime.date(year, 1, 1)
    if new_year.weekday() >= 5:  # Saturday: Monday the 3rd; Sunday: Monday the 2nd
        days.append((new_year + datetime.timedelta(days=7 - new_year.weekday()), "New Year's Day (substitute day)"))
    christmas = datetime.date(year, 12, 25)
    weekday = christmas.weekday()
    if weekday == 5:  # Saturday: both on the Monday and Tuesday after
        days += [(datetime.date(year, 12, 27), "Christmas Day (substitute day)"),
                 (datetime.date(year, 12, 28), "Boxing Day (substitute day)")]
    elif weekday == 6:  # Sunday: Boxing Day is the Monday, Christmas moves to the Tuesday
        days.append((datetime.date(year, 12, 27), "Christmas Day (substitute day)"))
    elif weekday == 4:  # Friday: Boxing Day on the Saturday moves to the Monday
        days.append((datetime.date(year, 12, 28), "Boxing Day (substitute day)"))
    return days


def english():
    fixed = [
        (1, 1, "New Year's Day"),
        (25, 12, "Christmas Day"),
        (26, 12, "Boxing Day"),
    ]
    moving = []
    for year in range(FIRST_YEAR, LAST_YEAR + 1):
        e = easter(year)
        usual = [
            (e - 2 * DAY, "Good Friday"),
            (e, "Easter Sunday"),
            (e + DAY, "Easter Monday"),
            (first_monday(year, 5), "Early May bank holiday"),
            (last_monday(year, 5), "Spring bank holiday"),
            (last_monday(year, 8), "Summer bank holiday"),
        ]
        moving += [ENGLISH_MOVED.get((year, text), (date, text)) for date, text in usual]
        moving += english_substitutes(year)
    moving += [(date, text) for date, text in ENGLISH_ONE_OFF if FIRST_YEAR <= date.year <= LAST_YEAR]
    return set_text(fixed, moving)


NAME_DAYS = """\
Mieczysława, Mieszka, Marii|Izydora, Bazylego, Grzegorza|Genowefy, Danuty, Arlety|Anieli, Eugeniusza, Tytusa|Hanny, Szymona, Edwarda|Kacpra, Melchiora, Baltazara|Juliana, Lucjana, Rajmunda|Seweryna, Mścisława, Juliusza|Marcelego, Juliana, Bazylego|Wilhelma, Dobrosława, Jana|Honoraty, Teodozjusza, Matyldy|Grety, Arkadiusza, Rajmunda|Bogumiły, Weroniki, Hilarego|Feliksa, Niny, Hilarego|Pawła, Arnolda, Izydora|Marcelego, Włodzimierza, Waldemara|Antoniego, Rościsława, Jana|Piotra, Małgorzaty, Beatrycze|Henryka, Mariusza, Marty|Fabiana, Sebastiana|Agnieszki, Jarosława, Nory|Anastazego, Wincentego, Dobromira|Ildefonsa, Rajmunda, Klemensa|Felicji, Franciszka, Rafała|Pawła, Miłosza, Elwiry|Tymoteusza, Michała, Tytusa|Przybysława, Anieli, Jerzego|Walerego, Radomira, Tomasza|Zdzisława, Franciszka, Józefa|Macieja, Martyny, Teofila|Jana, Marceli, Ludwiki
Brygidy, Ignacego, Seweryna|Marii, Miłosława|Błażeja, Oskara|Andrzeja, Weroniki, Joanny|Agaty, Adelajdy, Izydora|Doroty, Bohdana, Pawła|Ryszarda, Teodora, Romana|Hieronima, Sebastiana, Ireny|Apolonii, Eryki, Cyryla|Elwiry, Jacka, Scholastyki|Lucjana, Olgierda, Grzegorza|Eulalii, Radosława, Modesta|Grzegorza, Katarzyny|Walentego, Metodego, Cyryla|Jowity, Faustyna, Zygfryda|Danuty, Julianny, Daniela|Aleksego, Zbigniewa, Łukasza|Szymona, Konstancji, Flawiana|Arnolda, Konrada, Marcelego|Leona, Ludmiły, Euzebiusza|Eleonory, Fortunata, Roberta|Marty, Małgorzaty, Piotra|Romany, Damiana, Polikarpa|Macieja, Bogusza, Sergiusza|Wiktora, Cezarego|Mirosława, Aleksandra|Gabriela, Anastazji, Leandra|Romana, Ludomira, Lecha|Oswalda, Romana, Augusta
Antoniny, Radosława, Dawida|Heleny, Halszki, Pawła|Maryny, Kunegundy, Tycjana|Kazimierza, Łucji|Fryderyka, Teofila, Adriana|Róży, Jordana, Wiktora|Tomasza, Felicyty, Perpetuy|Beaty, Wincentego, Jana|Franciszki, Katarzyny, Dominika|Cypriana, Marcela, Aleksandra|Benedykta, Konstantego, Ludosława|Grzegorza, Józefiny, Bernarda|Bożeny, Krystyny, Marka|Leona, Matyldy, Jakuba|Longina, Klemensa, Ludwiki|Izabeli, Oktawii, Hilarego|Patryka, Zbigniewa, Gertrudy|Cyryla, Edwarda, Narcyza|Józefa, Bogdana|Klaudii, Eufemii, Maurycego|Lubomira, Benedykta|Katarzyny, Bogusława|Pelagii, Oktawiana, Feliksa|Marka, Gabriela, Katarzyny|Marioli, Wieczysława, Ireneusza|Larysy, Teodora, Emanuela|Lidii, Ernesta|Anieli, Sykstusa, Jana|Wiktoryny, Helmuta, Eustachego|Anieli, Kwiryny, Leonarda|Beniamina, Kamila, Balbiny
Grażyny, Ireny, Zbigniewa|Franciszka, Teodozji, Władysława|Ryszarda, Pankracego, Ingi|Izydora, Wacławy, Zdzisławy|Ireny, Wincentego|Izoldy, Celestyna, Wilhelma|Rufina, Celestyna, Donata|Cezaryny, Dionizego, Julii|Marii, Dymitra, Heliodora|Michała, Makarego|Filipa, Leona, Stanisława|Juliusza, Lubosławy, Zenona|Przemysława, Hermenegildy, Marcina|Bereniki, Waleriana, Justyny|Ludwiny, Wacławy, Anastazji|Ksenii, Cecylii, Julii|Rudolfa, Roberta, Aniceta|Bogusławy, Apoloniusza, Gościsławy|Adolfa, Tymona, Leona|Czesława, Agnieszki, Mariana|Anzelma, Bartosza, Feliksa|Kai, Leonii, Sotera|Jerzego, Wojciecha, Idziego|Horacego, Feliksa, Grzegorza|Marka, Jarosława, Wasyla|Marzeny, Klaudiusza, Marii|Zyty, Teofila, Felicji|Piotra, Walerii, Witalisa|Rity, Katarzyny, Roberta|Mariana, Donaty, Tamary
Józefa, Jeremiasza, Filipa|Zygmunta, Atanazego, Anatola|Marii, Antoniny, Aleksandra|Moniki, Floriana, Władysława|Ireny, Waldemara, Zdzisławy|Filipa, Judyty, Jakuba|Gizeli, Ludmiły, Benedykta|Stanisława, Lizy, Wiktora|Bożydara, Grzegorza, Karoliny|Izydora, Antoniny, Symeona|Igi, Miry, Władysławy|Pankracego, Dominika, Achillesa|Serwacego, Roberta, Glorii|Bonifacego, Dobiesława, Macieja|Zofii, Nadziei, Izydora|Andrzeja, Jędrzeja, Szymona|Paschalisa, Sławomira, Weroniki|Eryka, Feliksa, Aleksandry|Iwa, Piotra, Celestyna|Bernardyna, Aleksandra, Bazylego|Wiktora, Kryspina, Tymoteusza|Heleny, Wiesławy, Rity|Iwony, Dezyderiusza, Kryspina|Joanny, Zuzanny|Grzegorza, Urbana, Magdaleny|Filipa, Pauliny|Augustyna, Juliana, Magdaleny|Jaromira, Justyny, Wilhelma|Magdaleny, Bogusławy, Urszuli|Ferdynanda, Karola, Jana|Petroneli, Anieli, Kamili
Justyna, Anieli, Konrada|Marianny, Marcelina, Piotra|Leszka, Tamary, Karola|Kwiryny, Franciszka, Karola|Waltera, Bonifacego, Walerii|Norberta, Laurentego, Bogumiła|Roberta, Wiesława|Medarda, Maksyma, Seweryna|Pelagii, Felicjana, Sylwii|Bogumiła, Małgorzaty, Diany|Barnaby, Radomiła, Feliksa|Janiny, Onufrego, Leona|Lucjana, Antoniego|Bazylego, Elwiry, Michała|Wita, Jolanty|Aliny, Benona, Anety|Laury, Marcjana, Alberta|Marka, Elżbiety|Gerwazego, Protazego|Diny, Bogny, Florentyny|Alicji, Alojzego|Pauliny, Tomasza, Jana|Wandy, Zenona|Jana, Danuty|Łucji, Wilhelma, Doroty|Jana, Pawła|Maryli, Władysława, Cyryla|Leona, Ireneusza|Piotra, Pawła|Emilii, Lucyny
Haliny, Mariana, Marcina|Jagody, Urbana, Marii|Jacka, Anatola, Tomasza|Odona, Malwiny, Elżbiety|Marii, Antoniego|Dominiki, Gotarda, Łucji|Cyryla, Estery, Metodego|Edgara, Elżbiety, Eugeniusza|Lukrecji, Weroniki, Zenona|Sylwany, Witalisa, Antoniego|Olgi, Kaliny, Benedykta|Jana, Brunona, Bonifacego|Henryka, Kingi, Ernesta|Ulryka, Bonawentury, Stelli|Henryka, Włodzimierza, Dawida|Mariki, Benity, Eustachego|Aleksego, Bogdana, Andrzeja|Kamila, Szymona, Fryderyka|Wincentego, Wodzisława, Marcina|Czesława, Hieronima, Małgorzaty|Daniela, Dalidy, Wiktora|Marii Magdaleny, Stefana, Wawrzyńca|Bogny, Brygidy, Sławy|Kingi, Krystyny|Walentyny, Krzysztofa, Jakuba|Anny, Mirosławy, Grażyny|Lilii, Julii, Natalii|Aidy, Marceli, Wiktora|Olafa, Marty, Ludmiły|Julity, Piotra, Aldony|Ignacego, Lubomira, Heleny
Justyny, Nadziei, Piotra|Kariny, Gustawa, Euzebiusza|Lidii, Augusta, Nikodema|Dominika, Protazego, Jana|Oswalda, Marii, Karola|Sławy, Jakuba, Oktawiana|Kajetana, Doroty, Sykstusa|Cypriana, Emiliana, Dominika|Romana, Ryszarda, Edyty|Borysa, Filomeny, Wawrzyńca|Lidii, Ligii, Zuzanny|Lecha, Klary, Euzebii|Diany, Hipolita, Kasjana|Alfreda, Euzebiusza, Maksymiliana|Napoleona, Stelli, Marii|Rocha, Stefana, Joachima|Anity, Elizy, Jacka|Ilony, Bronisława, Heleny|Bolesława, Juliana, Jana|Bernarda, Samuela, Sobiesława|Joanny, Kazimiery, Franciszka|Cezarego, Tymoteusza, Marii|Filipa, Apolinarego, Róży|Jerzego, Bartłomieja, Haliny|Luizy, Ludwika, Józefa|Marii, Aleksandra, Zefiryna|Józefa, Kalasantego, Moniki|Aleksandra, Adeliny, Augustyna|Beaty, Sabiny, Jana|Róży, Szczęsnego, Feliksa|Ramona, Rajmunda, Bohdana
Idziego, Bronisława, Belii|Stefana, Juliana, Elpidiusza|Izabeli, Szymona, Grzegorza|Rozalii, Idy, Lilianny|Doroty, Wawrzyńca, Teodora|Beaty, Eugeniusza, Zachariasza|Reginy, Melchiora, Domasławy|Marii, Adrianny, Serafiny|Sergiusza, Piotra, Aurelii|Łukasza, Aldony, Mikołaja|Jacka, Prota, Dagny|Gwidona, Radzimira, Marii|Eugenii, Aureliusza, Jana|Bernarda, Cypriana, Roksany|Albina, Nikodema, Marii|Edyty, Kornela, Cypriana|Franciszka, Roberta, Justyna|Irmy, Stanisława, Ireny|Januarego, Konstancji, Teodora|Filipiny, Eustachego, Zuzanny|Hipolita, Mateusza, Jonasza|Tomasza, Maurycego, Joachima|Bogusława, Tekli, Liwiusza|Gerarda, Ruperta, Tomira|Aurelii, Władysława, Kleofasa|Wawrzyńca, Kosmy, Damiana|Wincentego, Mirabeli, Justyny|Wacława, Tymona, Marka|Michała, Gabriela, Rafała|Wery, Honoriusza, Hieronima
Danuty, Remigiusza, Teresy|Teofila, Dionizego, Sławomira|Teresy, Heliodora, Jana|Rozalii, Edwina, Franciszka|Placyda, Apolinarego, Faustyny|Artura, Brunona, Fryderyka|Marii, Marka, Mirelli|Pelagii, Brygidy, Walerii|Arnolda, Dionizego, Wincentego|Pauliny, Danieli, Leona|Aldony, Aleksandra, Dobromiły|Eustachego, Maksymiliana, Edwina|Geralda, Edwarda, Teofila|Dominika, Fortunaty, Kaliksta|Teresy, Jadwigi, Aurelii|Gawła, Ambrożego, Jadwigi|Wiktora, Marity, Ignacego|Juliana, Łukasza|Pawła, Piotra, Ziemowita|Ireny, Kleopatry, Jana|Urszuli, Hilarego, Celiny|Filipa, Kordelii, Salomei|Seweryna, Igi, Jana|Rafała, Marcina, Antoniego|Darii, Wilhelminy, Bonifacego|Lucjana, Ewarysta, Damiana|Iwony, Sabiny|Szymona, Tadeusza|Euzebii, Wioletty, Felicjana|Zenobii, Przemysława, Edmunda|Urbana, Saturnina, Krzysztofa
Seweryny, Wiktoryny, Hipolita|Bohdany, Bożydara, Tobiasza|Sylwii, Huberta, Marcina|Karola, Olgierda|Elżbiety, Sławomira, Dominika|Feliksa, Leonarda, Ziemowita|Antoniego, Żelisława, Florentyny|Seweryna, Bogdana, Wiktora|Ursyna, Teodora, Aleksandra|Ludomira, Leny, Andrzeja|Marcina, Bartłomieja, Teodora|Renaty, Witolda, Jozafata|Mikołaja, Stanisława, Krystiana|Emila, Serafina, Rogera|Alberta, Leopolda|Gertrudy, Edmunda, Marii|Salomei, Grzegorza, Elżbiety|Romana, Klaudyny, Karoliny|Seweryny, Maksyma, Salomei|Anatola, Sędzimira, Rafała|Janusza, Konrada, Marii|Cecylii, Wszemiły, Stefana|Adeli, Klemensa, Felicyty|Flory, Emmy, Jana|Erazma, Katarzyny|Delfiny, Sylwestra, Konrada|Walerii, Wirgiliusza, Maksyma|Zdzisława, Lesława, Grzegorza|Błażeja, Saturnina|Andrzeja, Maury, Justyny
Natalii, Eligiusza, Edmunda|Balbiny, Bibianny, Pauliny|Franciszka, Ksawerego, Kasjana|Barbary, Krystiana, Piotra|Sabiny, Krystyny, Edyty|Mikołaja, Jaremy, Emiliana|Marcina, Ambrożego, Teodora|Marii, Światozara, Makarego|Wiesława, Leokadii, Joanny|Julii, Danieli, Bogdana|Damazego, Waldemara, Daniela|Dagmary, Aleksandra, Ady|Łucji, Otylii|Alfreda, Izydora, Jana|Niny, Celiny, Waleriana|Albiny, Zdzisławy, Alicji|Olimpii, Łazarza, Floriana|Gracjana, Bogusława, Laury|Gabrieli, Dariusza, Urbana|Bogumiły, Dominika, Zefiryna|Tomisława, Seweryna, Piotra|Zenona, Honoraty, Franciszki|Wiktorii, Sławomiry, Jana|Adama, Ewy|Anastazji, Eugenii|Dionizego, Szczepana|Jana, Żanety|Dobrowoja, Teofilii, Godzisława|Tomasza, Dawida, Jonatana|Eugeniusza, Irmy, Sabiny|Sylwestra, Melanii, Mariusza
"""


def imieniny():
    months = NAME_DAYS.strip("\n").split("\n")
    assert len(months) == 12
    fixed = []
    for month, line in enumerate(months, start=1):
        days = line.split("|")
        expected = (datetime.date(2016 + (month == 12), month % 12 + 1, 1) - datetime.date(2016, month, 1)).days
        assert len(days) == expected, (month, len(days))
        fixed += [(day, month, names) for day, names in enumerate(days, start=1)]
    return set_text(fixed, [])


SETS = {"Polska.evn": polska, "English.evn": english, "Imieniny.nmd": imieniny}


def main(argv):
    check = "--check" in argv
    differing = []
    for name, make in SETS.items():
        text = make()
        path = os.path.join(OUT, name)
        if check:
            with open(path, encoding="utf-8", newline="") as f:
                if f.read() != text:
                    differing.append(name)
        else:
            os.makedirs(OUT, exist_ok=True)
            with open(path, "w", encoding="utf-8", newline="\n") as f:
                f.write(text)
    for name in differing:
        print(f"{name} differs from what tools/make_events.py writes", file=sys.stderr)
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
