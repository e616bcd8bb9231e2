#!/usr/bin/env python3
"""Generates the benchmark's two legacy files in DIR, each of about MB megabytes, deterministically.

usage: generate.py DIR MB

Quotewright.sqlite: a business database (customers, estimates, invoices, line items, payments) with
indexes and realistic text. app.realm: an object-database-like file: a header, pages of packed records
with strings (compressible), blobs of already-compressed data (incompressible), and free zeroed pages.
"""
import os
import random
import sqlite3
import struct
import sys

FIRST = ['Olivia', 'Liam', 'Amelia', 'Noah', 'Isla', 'Oliver', 'Ava', 'George', 'Mia', 'Arthur', 'Grace',
         'Leo', 'Freya', 'Harry', 'Lily', 'Oscar', 'Ella', 'Archie', 'Sophie', 'Henry', 'Evie', 'Jack']
LAST = ['Smith', 'Jones', 'Taylor', 'Brown', 'Williams', 'Wilson', 'Johnson', 'Davies', 'Patel', 'Robinson',
        'Wright', 'Thompson', 'Evans', 'Walker', 'White', 'Roberts', 'Green', 'Hall', 'Wood', 'Jackson']
TRADES = ['Plumbing', 'Electrical', 'Roofing', 'Joinery', 'Landscaping', 'Decorating', 'Tiling', 'Plastering',
          'Heating', 'Glazing', 'Flooring', 'Bricklaying']
STREETS = ['High Street', 'Station Road', 'Church Lane', 'Mill Road', 'Park Avenue', 'Victoria Road',
           'Green Lane', 'Manor Road', 'Kings Road', 'Queens Road', 'New Street', 'School Lane']
TOWNS = ['Bristol', 'Leeds', 'York', 'Bath', 'Norwich', 'Exeter', 'Derby', 'Oxford', 'Durham', 'Chester']
ITEMS = ['Labour, per hour', 'Copper pipe 15mm, per metre', 'Combi boiler, supply and fit', 'Radiator valve',
         'Consumer unit replacement', 'Socket, double, supply and fit', 'Roof tiles, per square metre',
         'Skip hire, 8 yard', 'Plasterboard sheet 2400x1200', 'Paint, emulsion 10L', 'Call-out charge',
         'Oak flooring, per square metre', 'Silicone sealant', 'Waste removal', 'Scaffolding, per week']
NOTES = ['Access via side gate. Dog on site, friendly.', 'Customer asked for work to start after 9am.',
         'Parking permit required; see front desk.', 'Quote valid for 30 days from the date of issue.',
         'Materials to be confirmed after survey.', 'Payment due within 14 days of invoice.',
         'Previous work under guarantee until next spring.', '']


def words(rng, n):
    return ' '.join(rng.choice(NOTES + ITEMS).split(',')[0] for _ in range(n))


def generate_sqlite(path, target):
    rng = random.Random(1)
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.executescript('''
        PRAGMA page_size=4096;
        CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT NOT NULL, email TEXT, phone TEXT,
                               address TEXT, town TEXT, postcode TEXT, created_at TEXT, notes TEXT);
        CREATE TABLE estimates(id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customers(id),
                               number TEXT, title TEXT, status TEXT, issued_at TEXT, valid_until TEXT,
                               subtotal_cents INTEGER, tax_cents INTEGER, total_cents INTEGER, notes TEXT,
                               server_id TEXT);
        CREATE TABLE invoices(id INTEGER PRIMARY KEY, estimate_id INTEGER REFERENCES estimates(id),
                              customer_id INTEGER REFERENCES customers(id), number TEXT, status TEXT,
                              issued_at TEXT, due_at TEXT, total_cents INTEGER, paid_cents INTEGER, notes TEXT);
        CREATE TABLE line_items(id INTEGER PRIMARY KEY, document_kind TEXT, document_id INTEGER,
                                position INTEGER, description TEXT, quantity REAL, unit_price_cents INTEGER,
                                tax_rate REAL);
        CREATE TABLE payments(id INTEGER PRIMARY KEY, invoice_id INTEGER REFERENCES invoices(id),
                              method TEXT, amount_cents INTEGER, paid_at TEXT, reference TEXT);
        CREATE INDEX customers_name ON customers(name);
        CREATE INDEX customers_email ON customers(email);
        CREATE INDEX estimates_customer ON estimates(customer_id, issued_at);
        CREATE INDEX estimates_number ON estimates(number);
        CREATE INDEX invoices_customer ON invoices(customer_id, status);
        CREATE INDEX invoices_number ON invoices(number);
        CREATE INDEX line_items_document ON line_items(document_kind, document_id, position);
        CREATE INDEX payments_invoice ON payments(invoice_id);
    ''')
    customer = estimate = invoice = item = payment = 0
    while os.path.getsize(path) < target:
        customers, estimates, invoices, items, payments = [], [], [], [], []
        for _ in range(500):
            customer += 1
            first, last = rng.choice(FIRST), rng.choice(LAST)
            customers.append((customer, f'{first} {last}', f'{first.lower()}.{last.lower()}{customer}@example.com',
                              f'07{rng.randrange(10**8, 10**9)}', f'{rng.randrange(1, 200)} {rng.choice(STREETS)}',
                              rng.choice(TOWNS), f'{rng.choice("BLYNODCE")}S{rng.randrange(1, 30)} {rng.randrange(1, 9)}'
                              f'{rng.choice("ABDEFGHJ")}{rng.choice("LNPQRSTUW")}', f'2019-{rng.randrange(1, 13):02}-'
                              f'{rng.randrange(1, 29):02}T10:{rng.randrange(60):02}:00Z', rng.choice(NOTES)))
            for _ in range(rng.randrange(1, 6)):
                estimate += 1
                subtotal = rng.randrange(5000, 2_000_000)
                estimates.append((estimate, customer, f'EST-{estimate:07}', f'{rng.choice(TRADES)} works, '
                                  f'{rng.choice(STREETS)}', rng.choice(['draft', 'sent', 'accepted', 'declined']),
                                  f'2021-{rng.randrange(1, 13):02}-{rng.randrange(1, 29):02}', '2022-01-31',
                                  subtotal, subtotal // 5, subtotal + subtotal // 5, words(rng, rng.randrange(0, 4)),
                                  '%032x' % rng.getrandbits(128)))
                for position in range(rng.randrange(2, 12)):
                    item += 1
                    items.append((item, 'estimate', estimate, position, rng.choice(ITEMS),
                                  rng.randrange(1, 40) / 2, rng.randrange(100, 100_000), 0.2))
                if rng.random() < 0.6:
                    invoice += 1
                    invoices.append((invoice, estimate, customer, f'INV-{invoice:07}',
                                     rng.choice(['unpaid', 'paid', 'overdue', 'part-paid']),
                                     '2021-06-01', '2021-06-15', subtotal + subtotal // 5, subtotal,
                                     rng.choice(NOTES)))
                    payment += 1
                    payments.append((payment, invoice, rng.choice(['card', 'bank transfer', 'cash']), subtotal,
                                     '2021-06-10T12:00:00Z', 'ch_%024x' % rng.getrandbits(96)))
        db.executemany('INSERT INTO customers VALUES (?,?,?,?,?,?,?,?,?)', customers)
        db.executemany('INSERT INTO estimates VALUES (?,?,?,?,?,?,?,?,?,?,?,?)', estimates)
        db.executemany('INSERT INTO invoices VALUES (?,?,?,?,?,?,?,?,?,?)', invoices)
        db.executemany('INSERT INTO line_items VALUES (?,?,?,?,?,?,?,?)', items)
        db.executemany('INSERT INTO payments VALUES (?,?,?,?,?,?)', payments)
        db.commit()
    db.close()


def generate_realm(path, target):
    rng = random.Random(2)
    page = 1 << 20
    with open(path, 'wb') as out:
        out.write(b'ODB1' + struct.pack('<QQ', 24, 0) + b'\0' * 4084)
        written = 4096
        while written < target:
            kind = rng.random()
            if kind < 0.55:  # packed records: ids, timestamps and short strings
                chunk = bytearray()
                while len(chunk) < page:
                    chunk += struct.pack('<QqI', rng.getrandbits(40), 1_600_000_000 + rng.randrange(10**8),
                                         rng.randrange(10**6))
                    chunk += f'{rng.choice(FIRST)} {rng.choice(LAST)}|{rng.choice(ITEMS)}|'.encode()
                block = bytes(chunk[:page])
            elif kind < 0.85:  # attachments and other already-compressed blobs
                block = rng.randbytes(page)
            else:  # free space
                block = b'\0' * page
            out.write(block)
            written += len(block)


def main():
    directory, megabytes = sys.argv[1], float(sys.argv[2])
    target = int(megabytes * 1024 * 1024)
    os.makedirs(directory, exist_ok=True)
    generate_sqlite(os.path.join(directory, 'Quotewright.sqlite'), target)
    generate_realm(os.path.join(directory, 'app.realm'), target)


if __name__ == '__main__':
    main()
